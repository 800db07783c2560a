/*
 * Tests the frame codec, where each frame is a type byte, three padding bytes and a little-endian
 * int32 payload length, followed by the payload. Each lobby and server message type is encoded,
 * then decoded back to an equal value. Encoded frames are compared with layouts built byte by byte
 * with the helpers, and server payloads built the same way are decoded. Damaged payloads are
 * listed with the DecodeStatus each must give. A random test mutates valid payloads and runs every
 * decoder on each one, checking that no reported offset passes the payload's end.
 */
#include "shared/protocol/frames.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <cstring>
#include <random>

#include "shared/protocol/tests/bytes.h"

namespace protocol {
namespace {

using namespace protocol::testing;

// Drops the fixed-size header and keeps the payload as a view into the caller's string, which must
// outlive it.
std::string_view payloadOf(const std::string& frameBytes) {
    return std::string_view(frameBytes).substr(kFrameHeaderSize);
}

template <class T>
void expectRoundTrip(const T& value) {
    // The header must state the exact payload length, and the payload must decode without error to
    // a value equal to the input.
    std::string bytes = encode(value);
    ASSERT_GE(bytes.size(), kFrameHeaderSize);
    FrameHeader h = readFrameHeader(bytes.data());
    // The length is cast only after the size check above, so a negative length would fail the
    // equality rather than wrap silently.
    ASSERT_EQ(static_cast<std::size_t>(h.length), bytes.size() - kFrameHeaderSize);
    EXPECT_EQ(bytes.substr(1, 3), std::string(3, '\0'));  // padding is zero
    T back;
    DecodeResult r = decode(FrameView{h.type, payloadOf(bytes)}, back);
    // On failure the message names the status and the field where decoding stopped.
    ASSERT_TRUE(r) << describe(r.status) << " at " << r.field;
    EXPECT_EQ(back, value);
}

// Fills every field with a value that is not its default, so a field the codec drops or misplaces
// shows up in the comparison.
MemberRecord sampleMember(std::int32_t number, const char* name) {
    MemberRecord m;
    m.number = number;
    m.name = name;
    m.goRank = "3d";
    m.goRecord = "10,2";
    m.goRating = 1700;
    m.shogiRank = "1k";
    m.shogiRecord = "0,0";
    m.shogiRating = 800;
    m.introduction = "よろしくお願いします";
    m.status = kStatusWishing;
    m.spare[0] = 'S';
    return m;
}

// Fills only the fields that each subtype carries; other subtypes fall to the default branch with
// just a text.
MemberMessage memberMessage(std::uint8_t subtype) {
    MemberMessage m;
    m.subtype = subtype;
    switch (subtype) {
        case member_subtype::kFile:
            m.fileName = "棋譜.sgf";
            // The content holds a NUL and a 0xFF byte, ten bytes in all, so the file body must be
            // carried as raw bytes and not as text.
            m.content = std::string("(;FF[4]\0\xFF)", 10);
            break;
        case member_subtype::kChallenge:
        case member_subtype::kConditions:
            m.topic = "IGO34_121";
            m.text = ";FF[4]SZ[19]KM[6.5]";
            break;
        case member_subtype::kDecline:
            m.topic = "IGO34_121";
            m.text = "また今度お願いします";
            break;
        case member_subtype::kAccept: m.topic = "IGO34_121"; break;
        default: m.text = "ひそひそ"; break;
    }
    return m;
}

TEST(FrameHeader, IsTypePaddingAndLittleEndianLength) {
    // Encoding writes zero padding; the length 3 is written low byte first.
    EXPECT_EQ(encodeFrame(255, "abc"), std::string("\xFF\0\0\0\x03\0\0\0abc", 11));
    // readFrameHeader does not reject a negative length; it returns it as it is.
    FrameHeader h = readFrameHeader(header(19, -1).data());
    EXPECT_EQ(h.type, 19);
    EXPECT_EQ(h.length, -1);
}

TEST(Frames, EveryLobbyFrameRoundTrips) {
    expectRoundTrip(AdminRequest{to_server::kAdminProcesses, ""});
    expectRoundTrip(AdminRequest{to_server::kAdminFiles, "C:\\棋譜"});
    expectRoundTrip(AdminRequest{to_server::kAdminStart, "bin/server"});
    expectRoundTrip(AdminRequest{to_server::kAdminStop, "bin/server"});
    expectRoundTrip(AdminRequest{to_server::kAdminDelete, "log/old.txt"});
    expectRoundTrip(AdminPutFile{"data/名簿.txt", std::string("a\0b\xFF", 4)});
    expectRoundTrip(EnterRoom{"taro", "pass:word", 1234});
    expectRoundTrip(OwnStatus{kStatusRefusing});
    expectRoundTrip(OwnProfile{"こんにちは"});
    // Each subtype carries different fields, as set up in memberMessage.
    for (std::uint8_t s : {5, 100, 101, 104, 105, 255}) expectRoundTrip(ToMember{77, memberMessage(s)});
    expectRoundTrip(OwnRecord{sampleMember(5, "太郎")});
    expectRoundTrip(TestAnswer{});
    expectRoundTrip(GameListRequest{});
    expectRoundTrip(RegisterGame{"IGO34_121", kRoomShogi, ";FF[0]", 34, 12});
    // A traffic frame can omit its subtype, as std::nullopt shows.
    expectRoundTrip(GameTraffic{"IGO34_121", std::nullopt, 0, 0, ""});
    expectRoundTrip(GameTraffic{"IGO34_121", game_subtype::kGameLast, 7, 0, ""});
    for (std::uint8_t s : {7, 8, 9, 10, 11})
        expectRoundTrip(GameTraffic{"IGO34_121", s, 0, 0, ";B[pd]こんにちは"});
    expectRoundTrip(GameTraffic{"IGO34_121", game_subtype::kWatch, 0, 99, ""});
    for (std::uint8_t s : {14, 15, 20}) expectRoundTrip(GameTraffic{"IGO34_121", s, 0, 0, ""});
    expectRoundTrip(LeaveRoom{});
    expectRoundTrip(RoomChatLine{"太郎 >こんにちは"});
}

TEST(Frames, EveryServerFrameRoundTrips) {
    expectRoundTrip(AdminReply{from_server::kAdminReply1, "process list"});
    expectRoundTrip(AdminReply{from_server::kAdminReply2, "files"});
    expectRoundTrip(ServerFile{std::string("\0\1\2", 3)});
    expectRoundTrip(MemberEntered{sampleMember(3, "花子")});
    // One list holds three records with its own number 3, and one is empty with own number 0.
    expectRoundTrip(MemberList{{sampleMember(1, "一"), sampleMember(2, "二"), sampleMember(3, "三")}, 3});
    expectRoundTrip(MemberList{{}, 0});
    expectRoundTrip(MemberLeft{8});
    expectRoundTrip(MemberChanged{sampleMember(9, "九")});
    expectRoundTrip(StatusChanged{9, kStatusPlaying});
    for (std::uint8_t s : {5, 100, 101, 104, 105, 254, 255})
        expectRoundTrip(FromMember{4, 46369.4375, memberMessage(s)});
    expectRoundTrip(WatchStart{"IGO34_121", ";FF[4]", -3});
    expectRoundTrip(GameStart{"IGO34_121", ";FF[4]", 1, {34, 121}});
    expectRoundTrip(KeepAlive{});
    expectRoundTrip(TestRequest{"TEST"});
    expectRoundTrip(GameList{});
    expectRoundTrip(GameList{{{"IGO1_2", ";FF[4]PB[太郎]", "B[pd]"}, {"IGO3_4", "", ""}}});
    expectRoundTrip(GameMove{"IGO34_121", ";B[pd]"});
    expectRoundTrip(GameCommand{"IGO34_121", "STARTGAME"});
    // Two chats differ only in the spectator flag and the sender.
    expectRoundTrip(GameChat{false, "IGO34_121", 34, 46369.5, "よろしく"});
    expectRoundTrip(GameChat{true, "IGO34_121", 50, 46369.5, "観戦中"});
    expectRoundTrip(GameOver{"IGO34_121"});
    expectRoundTrip(GameRecord{"IGO34_121", "(;FF[4])"});
    expectRoundTrip(Announcement{"お知らせ"});
    expectRoundTrip(RoomChat{12, 46369.4375, "太郎 >こんにちは"});
}

// --- Layouts written by hand ----------------------------------------------------------

TEST(Frames, LobbyFramesHaveTheDocumentedLayout) {
    struct Case {
        const char* what;
        std::string encoded;
        std::string expected;
    };
    const std::string topic = "IGO34_121";
    // Trimmed id, password and number are joined with colons. The file frame's first int32, 4 + 5
    // + 5 = 14, counts the name-length field, the name "a.txt" and the content "hello". Register
    // game writes the int32 player count 2 before the two numbers. A game list request carries
    // str32("BW"), and put file separates path and content with a NUL.
    const Case cases[] = {
        {"enter room, trimmed", encode(EnterRoom{" taro ", " pw\t", 123}), frame(7, "taro:pw:123")},
        {"status", encode(OwnStatus{7}), frame(10, "7")},
        {"challenge", encode(ToMember{34, memberMessage(100)}),
         frame(12, le32(34) + byte(100) + str8(topic) + str32(";FF[4]SZ[19]KM[6.5]"))},
        {"accept", encode(ToMember{34, memberMessage(105)}), frame(12, le32(34) + byte(105) + str8(topic))},
        {"whisper", encode(ToMember{34, MemberMessage{255, "", "太郎", "", ""}}),
         frame(12, le32(34) + byte(255) + str32(kTaroSjis))},
        {"file", encode(ToMember{34, MemberMessage{5, "", "", "a.txt", "hello"}}),
         frame(12, le32(34) + byte(5) + le32(4 + 5 + 5) + str32("a.txt") + "hello")},
        {"register game", encode(RegisterGame{topic, kRoomGo, ";FF[4]", 121, 34}),
         frame(21, str8(topic) + byte(0) + byte(8) + str32(";FF[4]") + le32(2) + le32(121) + le32(34))},
        {"game traffic without subtype", encode(GameTraffic{topic, std::nullopt, 0, 0, ""}), frame(22, str8(topic))},
        {"move", encode(GameTraffic{topic, game_subtype::kMove, 0, 0, ";B[pd]"}),
         frame(22, str8(topic) + byte(7) + ";B[pd]")},
        {"game last", encode(GameTraffic{topic, game_subtype::kGameLast, 7, 0, ""}),
         frame(22, str8(topic) + byte(1) + byte(7))},
        {"watch", encode(GameTraffic{topic, game_subtype::kWatch, 0, 55, ""}),
         frame(22, str8(topic) + byte(16) + le32(55))},
        {"ready", encode(GameTraffic{topic, game_subtype::kReady, 0, 0, ""}), frame(22, str8(topic) + byte(20))},
        {"game list request", encode(GameListRequest{}), frame(20, str32("BW"))},
        {"put file", encode(AdminPutFile{"dir/f.txt", "xyz"}), frame(5, std::string("dir/f.txt\0xyz", 13))},
        {"chat", encode(RoomChatLine{"太郎 >こんにちは"}),
         frame(255, std::string(kTaroSjis) + " >" + std::string(kKonnichiwaSjis))},
    };
    // Byte 0 and bytes 4 onward are compared, which covers type, length and payload.
    for (const Case& c : cases) {
        // Padding of hand-made headers differs on purpose; compare type, length, payload.
        ASSERT_EQ(c.encoded.size(), c.expected.size()) << c.what;
        EXPECT_EQ(c.encoded[0], c.expected[0]) << c.what;
        EXPECT_EQ(c.encoded.substr(4), c.expected.substr(4)) << c.what;
    }
}

TEST(Frames, ServerFramesAreReadFromTheDocumentedLayout) {
    RoomChat chat;
    // Sender, time and then the text, which arrives converted from Shift-JIS.
    ASSERT_TRUE(decode(FrameView{255, le32(42) + f64(46369.5) + std::string(kTaroSjis) + " >hi"}, chat));
    EXPECT_EQ(chat, (RoomChat{42, 46369.5, "太郎 >hi"}));

    FromMember whisper;
    ASSERT_TRUE(decode(FrameView{12, le32(5) + f64(1.0) + byte(255) + str32(kKonnichiwaSjis)}, whisper));
    EXPECT_EQ(whisper.sender, 5);
    EXPECT_EQ(whisper.message.text, "こんにちは");

    FromMember file;
    // The int32 4 + 3 + 5 = 12 covers the name-length field, the three-byte name "a.b" and the
    // five-byte content.
    ASSERT_TRUE(decode(FrameView{12, le32(5) + f64(1.0) + byte(5) + le32(4 + 3 + 5) + le32(3) + "a.b" + "hello"}, file));
    EXPECT_EQ(file.message.fileName, "a.b");
    EXPECT_EQ(file.message.content, "hello");

    FromMember unknownSubtype;
    // An unknown subtype still decodes: the bytes after it are accepted without an error.
    EXPECT_TRUE(decode(FrameView{12, le32(5) + f64(1.0) + byte(77) + "whatever"}, unknownSubtype));

    GameStart start;
    // After the topic and header come an int32 1, the player count 2 and the two player numbers 34
    // and 12.
    ASSERT_TRUE(decode(FrameView{17, str8("IGO34_12") + str32(";FF[4]") + le32(1) + le32(2) + le32(34) + le32(12)}, start));
    EXPECT_EQ(start, (GameStart{"IGO34_12", ";FF[4]", 1, {34, 12}}));

    GameList list;
    ASSERT_TRUE(decode(FrameView{20, le32(1) + str8("IGO1_2") + str32("PB[a]") + str32("state")}, list));
    ASSERT_EQ(list.games.size(), 1u);
    EXPECT_EQ(list.games[0], (GameListEntry{"IGO1_2", "PB[a]", "state"}));

    GameChat spectator;
    // The decoded value marks the chat as from a spectator for type 25.
    ASSERT_TRUE(decode(FrameView{25, str8("IGO1_2") + le32(9) + f64(2.5) + "hello"}, spectator));
    EXPECT_TRUE(spectator.fromSpectator);
    EXPECT_EQ(spectator.text, "hello");

    // Types 1, 2, 19 and 254 carry text up to the first NUL.
    AdminReply reply;
    ASSERT_TRUE(decode(FrameView{2, std::string("abc\0def", 7)}, reply));
    EXPECT_EQ(reply.text, "abc");
    TestRequest test;
    ASSERT_TRUE(decode(FrameView{19, std::string("TEST\0\0\0", 7)}, test));
    EXPECT_EQ(test.text, "TEST");
}

// For types 1 to 5 an empty text gives a header-only frame; for the other types shown it gives no
// frame at all.
TEST(Frames, EmptyTextFramesAreSentOnlyForTheAdministratorTypes) {
    for (std::uint8_t type : {1, 2, 3, 4, 5}) {
        auto f = encodeTextFrame(type, "");
        ASSERT_TRUE(f.has_value()) << int(type);
        EXPECT_EQ(f->size(), kFrameHeaderSize);
    }
    for (std::uint8_t type : {6, 10, 11, 255}) EXPECT_FALSE(encodeTextFrame(type, "").has_value()) << int(type);
    // The UTF-8 text is sent as its Shift-JIS bytes, the same frame that encodeFrame builds from
    // the raw bytes.
    EXPECT_EQ(encodeTextFrame(255, "太郎"), encodeFrame(255, kTaroSjis));
}

// --- What decoders refuse ----------------------------------------------------------------

struct BadFrame {
    // Shown in the failure message, so a failing case can be told apart from the others.
    const char* what;
    // Deferred, so each case decodes only when the loop calls it.
    std::function<DecodeResult()> decode;
    // Only the status is checked, not the offset or the field.
    DecodeStatus status;
};

// The lambda keeps its own copy of payload, so the view in FrameView stays valid whenever the
// function is called.
template <class T>
std::function<DecodeResult()> decoding(std::uint8_t type, std::string payload) {
    return [type, payload] {
        T out;
        return decode(FrameView{type, payload}, out);
    };
}

TEST(Frames, DecodersSayWhatIsWrong) {
    const std::string t = str8("IGO1_2");
    // A payload of 4 + 651 bytes holds no whole number of records, so it is a size error and not
    // truncation. A count of 0x7FFFFFFF must be refused as a bad length. The lone 0x10 byte gives
    // a topic length of 16 with only three bytes after it. For the short file name, the total size
    // 6 is less than the 4 + 5 that the name needs. A member-left decoder given type 10 reports
    // the wrong type.
    const BadFrame cases[] = {
        {"member list shorter than its own number", decoding<MemberList>(8, "abc"), DecodeStatus::Truncated},
        {"member list with a partial record", decoding<MemberList>(8, std::string(4 + 651, '\0')), DecodeStatus::BadSize},
        {"member entered with a short record", decoding<MemberEntered>(7, std::string(600, '\0')), DecodeStatus::Truncated},
        {"member entered with extra bytes", decoding<MemberEntered>(7, std::string(653, '\0')), DecodeStatus::TrailingBytes},
        {"status changed cut short", decoding<StatusChanged>(11, le32(1) + "\0\0\0"), DecodeStatus::Truncated},
        {"negative player count", decoding<GameStart>(17, t + str32("") + le32(0) + le32(-1)), DecodeStatus::BadLength},
        {"player count beyond the payload", decoding<GameStart>(17, t + str32("") + le32(0) + le32(1000) + le32(1)), DecodeStatus::BadLength},
        {"huge game count", decoding<GameList>(20, le32(0x7FFFFFFF) + t), DecodeStatus::BadLength},
        {"negative header length", decoding<WatchStart>(16, t + le32(-5) + le32(0)), DecodeStatus::BadLength},
        {"topic longer than the payload", decoding<GameOver>(26, "\x10" "IGO"), DecodeStatus::BadLength},
        {"file name longer than the file", decoding<FromMember>(12, le32(1) + f64(0) + byte(5) + le32(6) + le32(5) + "abcde"), DecodeStatus::BadLength},
        {"file size beyond the payload", decoding<FromMember>(12, le32(1) + f64(0) + byte(5) + le32(99) + le32(0)), DecodeStatus::BadLength},
        {"whisper length beyond the payload", decoding<FromMember>(12, le32(1) + f64(0) + byte(255) + le32(10) + "ab"), DecodeStatus::BadLength},
        {"keep-alive with a payload", decoding<KeepAlive>(18, "x"), DecodeStatus::TrailingBytes},
        {"room chat without its time", decoding<RoomChat>(255, le32(1) + "abc"), DecodeStatus::Truncated},
        {"wrong type", decoding<MemberLeft>(10, le32(1)), DecodeStatus::WrongType},
        {"enter room without number", decoding<EnterRoom>(7, "taro:pw"), DecodeStatus::BadValue},
        {"enter room with a bad number", decoding<EnterRoom>(7, "taro:pw:12x"), DecodeStatus::BadValue},
        {"status that is not a number", decoding<OwnStatus>(10, "seven"), DecodeStatus::BadValue},
        {"unknown game subtype", decoding<GameTraffic>(22, t + byte(99)), DecodeStatus::BadValue},
        {"notice sent by a lobby", decoding<ToMember>(12, le32(1) + byte(254) + "x"), DecodeStatus::BadValue},
        {"register game for three", decoding<RegisterGame>(21, t + byte(0) + byte(8) + str32("") + le32(3) + le32(1) + le32(2)), DecodeStatus::BadValue},
        {"put file without terminator", decoding<AdminPutFile>(5, "path"), DecodeStatus::BadValue},
    };
    // Calls each deferred decode and compares only its status.
    for (const BadFrame& c : cases) EXPECT_EQ(c.decode().status, c.status) << c.what;
}

// --- Random input -------------------------------------------------------------------------

// Every decoder with the frame type it reads.
using AnyDecoder = std::function<DecodeResult(std::string_view)>;
// Takes a view, so the bytes must stay alive until the call returns; the random test passes an
// exact heap copy for this reason.
template <class T>
AnyDecoder decoderOf(std::uint8_t type) {
    return [type](std::string_view payload) {
        T out;
        return decode(FrameView{type, payload}, out);
    };
}

// Lobby decoders come first, then server ones; several types appear twice because the two
// directions give the same number different payloads.
std::vector<AnyDecoder> allDecoders() {
    return {
        decoderOf<AdminRequest>(2),
        decoderOf<AdminPutFile>(5),
        decoderOf<EnterRoom>(7),
        decoderOf<OwnStatus>(10),
        decoderOf<OwnProfile>(11),
        decoderOf<ToMember>(12),
        decoderOf<OwnRecord>(13),
        decoderOf<TestAnswer>(19),
        decoderOf<GameListRequest>(20),
        decoderOf<RegisterGame>(21),
        decoderOf<GameTraffic>(22),
        decoderOf<LeaveRoom>(254),
        decoderOf<RoomChatLine>(255),
        decoderOf<AdminReply>(1),
        decoderOf<ServerFile>(5),
        decoderOf<MemberEntered>(7),
        decoderOf<MemberList>(8),
        decoderOf<MemberLeft>(9),
        decoderOf<MemberChanged>(10),
        decoderOf<StatusChanged>(11),
        decoderOf<FromMember>(12),
        decoderOf<WatchStart>(16),
        decoderOf<GameStart>(17),
        decoderOf<KeepAlive>(18),
        decoderOf<TestRequest>(19),
        decoderOf<GameList>(20),
        decoderOf<GameMove>(22),
        decoderOf<GameCommand>(23),
        decoderOf<GameChat>(25),
        decoderOf<GameOver>(26),
        decoderOf<GameRecord>(27),
        decoderOf<Announcement>(254),
        decoderOf<RoomChat>(255),
    };
}

// Each round mutates one valid payload and runs every decoder on it, whatever type the payload
// came from.
TEST(Frames, RandomlyDamagedFramesNeverReadPastThePayload) {
    std::vector<std::string> samples = {
        encode(MemberList{{sampleMember(1, "一"), sampleMember(2, "二")}, 2}),
        encode(GameList{{{"IGO1_2", ";FF[4]", "B[pd]"}, {"IGO3_4", "h", "s"}}}),
        encode(GameStart{"IGO1_2", ";FF[4]", 0, {1, 2}}),
        encode(FromMember{4, 1.0, memberMessage(5)}),
        encode(FromMember{4, 1.0, memberMessage(104)}),
        encode(ToMember{4, memberMessage(5)}),
        encode(RegisterGame{"IGO1_2", kRoomGo, ";FF[4]", 1, 2}),
        encode(WatchStart{"IGO1_2", ";FF[4]", 1}),
        encode(GameChat{false, "IGO1_2", 1, 2.0, "text"}),
        encode(GameTraffic{"IGO1_2", game_subtype::kWatch, 0, 5, ""}),
        encode(EnterRoom{"id", "pw", 5}),
        encode(AdminPutFile{"p", "c"}),
    };
    auto decoders = allDecoders();
    std::mt19937 rng(4242);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = samples[rng() % samples.size()];
        // Only the payload is mutated; the header is dropped because decoders read a FrameView and
        // not raw frame bytes.
        std::string payload = bytes.substr(kFrameHeaderSize);
        // Four cases: cut at a random length, overwrite up to four bytes, insert a run of 1 to 8
        // equal bytes, or replace everything with up to 63 random bytes.
        switch (rng() % 4) {
            case 0: payload.resize(rng() % (payload.size() + 1)); break;
            case 1:
                for (int k = 0; k < 4 && !payload.empty(); ++k) payload[rng() % payload.size()] = static_cast<char>(rng());
                break;
            case 2: payload.insert(rng() % (payload.size() + 1), std::string(1 + rng() % 8, static_cast<char>(rng()))); break;
            default:
                payload.assign(rng() % 64, '\0');
                for (char& c : payload) c = static_cast<char>(rng());
                break;
        }
        // An exactly sized heap copy, so that a read past the end is a real
        // overflow for the address sanitizer or valgrind.
        std::unique_ptr<char[]> exact(new char[payload.size()]);
        std::memcpy(exact.get(), payload.data(), payload.size());
        std::string_view view(exact.get(), payload.size());
        for (const AnyDecoder& decodeIt : decoders) {
            DecodeResult r = decodeIt(view);
            // Failed and successful decodes alike must report an offset inside the payload or
            // exactly at its end.
            ASSERT_LE(r.offset, view.size());
        }
    }
}

}  // namespace
}  // namespace protocol
