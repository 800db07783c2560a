/*
 * Tests FrameDispatcher by feeding it byte streams built with the hand-written helpers and
 * checking what a recording handler receives. Recorder implements the ServerFrameHandler callbacks
 * by appending a short text to events, so most tests compare one ordered list. The same stream
 * must give the same events whether it arrives whole, split at every cut point, in chunks of every
 * size, one byte at a time or in random chunks. Other tests cover unknown and malformed frames,
 * lengths that end the connection, the reply to the server's test frame, feeding or destroying the
 * dispatcher from inside a handler, the receive-time stamp, and random bytes.
 */
#include "shared/protocol/dispatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include <functional>
#include <memory>
#include <random>

#include "shared/protocol/tests/bytes.h"

namespace protocol {
namespace {

using namespace protocol::testing;
using ::testing::ElementsAre;

// Logs each callback as "kind:detail" so a test checks order and content with one comparison; the
// type list and the sent frames are kept apart because they come from different callbacks.
class Recorder : public ServerFrameHandler {
public:
    // One entry per handler call, in dispatch order; the test reply frame is recorded in sent, not
    // here.
    std::vector<std::string> events;
    std::vector<std::string> sent;
    // Filled by onFrameType, which is called for unknown types as well as known ones, as the
    // unknown-type test shows.
    std::vector<int> types;
    // Copy of the last decoded member list, so record fields can be checked after the event list.
    MemberList lastList;
    // Runs inside onRoomChat after the event is logged, letting a test act while a handler is
    // still running.
    std::function<void(const RoomChat&)> chatHook;

    void sendFrame(std::string_view frame) override { sent.emplace_back(frame); }
    void onFrameType(std::uint8_t type) override { types.push_back(type); }
    void onRoomChat(const RoomChat& c) override {
        events.push_back("chat:" + c.line);
        if (chatHook) chatHook(c);
    }
    void onKeepAlive(const KeepAlive&) override { events.push_back("keepalive"); }
    void onAnnouncement(const Announcement& a) override { events.push_back("announce:" + a.text); }
    void onMemberLeft(const MemberLeft& m) override { events.push_back("left:" + std::to_string(m.member)); }
    void onMemberList(const MemberList& l) override {
        events.push_back("list:" + std::to_string(l.members.size()));
        lastList = l;
    }
    void onTest(const TestRequest& t) override { events.push_back("test:" + t.text); }
    // The message text ends with the number of bytes still buffered when the unknown frame is
    // handled.
    void onUnknownFrame(std::uint8_t type, std::size_t, const std::string& message) override {
        events.push_back("unknown:" + std::to_string(type) + ":" + message);
    }
    void onMalformedFrame(std::uint8_t type, const DecodeResult& r) override {
        events.push_back("malformed:" + std::to_string(type) + ":" + describe(r.status));
    }
    void onConnectionLost(std::int32_t length) override { events.push_back("lost:" + std::to_string(length)); }
};

// Type 255 payload: int32 sender, a double time, then the line's bytes with no length prefix.
std::string chatFrame(std::string_view sjisLine, std::int32_t sender = 1) {
    return frame(255, le32(sender) + f64(46369.5) + std::string(sjisLine));
}

// Five frames, one of them with an empty payload, built by hand.
std::string sampleStream() {
    // The keep-alive header has length 0, so its frame is only the 8 header bytes; the member-left
    // payload is the int32 5.
    return chatFrame("a >first") + header(18, 0) + frame(254, "\x82\xA8\x92\x6D\x82\xE7\x82\xB9") +
           frame(9, le32(5)) + chatFrame(std::string(kTaroSjis) + " >" + std::string(kKonnichiwaSjis));
}

// Text fields arrive converted from Shift-JIS, so the expected events are written in UTF-8.
const std::vector<std::string> kSampleEvents = {"chat:a >first", "keepalive", "announce:お知らせ", "left:5",
                                                "chat:太郎 >こんにちは"};

TEST(FrameDispatcher, DispatchesFramesSplitIntoChunksOfAnySize) {
    const std::string stream = sampleStream();
    // Sizes run up to the whole stream, so one pass feeds it all at once and the size-1 pass feeds
    // it byte by byte; after each pass nothing may stay buffered.
    for (std::size_t size = 1; size <= stream.size(); ++size) {
        Recorder r;
        FrameDispatcher d(&r);
        for (std::size_t i = 0; i < stream.size(); i += size) d.feed(std::string_view(stream).substr(i, size));
        EXPECT_EQ(r.events, kSampleEvents) << "chunk size " << size;
        EXPECT_TRUE(d.idle());
        EXPECT_EQ(d.buffered(), 0u);
    }
}

TEST(FrameDispatcher, DispatchesFramesSplitAtEveryPoint) {
    const std::string stream = sampleStream();
    // Cuts 0 and stream.size() make one of the two feeds empty, which must change nothing.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        Recorder r;
        FrameDispatcher d(&r);
        d.feed(std::string_view(stream).substr(0, cut));
        d.feed(std::string_view(stream).substr(cut));
        EXPECT_EQ(r.events, kSampleEvents) << "cut at " << cut;
    }
}

TEST(FrameDispatcher, DispatchesAFrameOnceWhenItsLastByteArrives) {
    const std::string f = frame(9, le32(77));
    Recorder r;
    FrameDispatcher d(&r);
    // Feeds every byte but the last; no event may appear before the final byte.
    for (std::size_t i = 0; i + 1 < f.size(); ++i) {
        d.feed(std::string_view(f).substr(i, 1));
        ASSERT_TRUE(r.events.empty()) << "after byte " << i;
    }
    d.feed(std::string_view(f).substr(f.size() - 1));
    EXPECT_THAT(r.events, ElementsAre("left:77"));
}

TEST(FrameDispatcher, ZeroLengthPayloadIsDispatchedAtOnce) {
    Recorder r;
    FrameDispatcher d(&r);
    d.feed(header(18, 0));
    EXPECT_THAT(r.events, ElementsAre("keepalive"));
    d.feed(header(254, 0));
    EXPECT_THAT(r.events, ElementsAre("keepalive", "announce:"));
}

TEST(FrameDispatcher, EmptyChunkChangesNothing) {
    Recorder r;
    FrameDispatcher d(&r);
    d.feed("");
    EXPECT_TRUE(r.events.empty());
    EXPECT_TRUE(r.types.empty());
}

// A record of kMemberRecordSize zero bytes holding the number, the name, the rank "5k" at offset
// 70 and a status at offset 648.
std::string handMadeRecord(std::int32_t number, std::string_view sjisName) {
    std::string rec(kMemberRecordSize, '\0');
    rec.replace(0, 4, le32(number));
    rec.replace(4, sjisName.size(), sjisName);
    rec.replace(70, 2, "5k");
    rec.replace(648, 4, le32(kStatusWishing));
    return rec;
}

TEST(FrameDispatcher, MemberListYieldsEveryRecordAndTheOwnNumber) {
    const std::string hanako = "\x89\xD4\x8E\x71";  // 花子
    // Three records followed by the int32 own number, 12, which matches the last record's number.
    std::string payload = handMadeRecord(10, kTaroSjis) + handMadeRecord(11, hanako) + handMadeRecord(12, "self") + le32(12);
    ASSERT_EQ(payload.size(), 4 + 3 * kMemberRecordSize);
    std::string stream = frame(8, payload);
    Recorder r;
    FrameDispatcher d(&r);
    // Split inside the second record to cross chunk boundaries within the payload.
    d.feed(std::string_view(stream).substr(0, 700));
    d.feed(std::string_view(stream).substr(700));
    ASSERT_THAT(r.events, ElementsAre("list:3"));
    ASSERT_EQ(r.lastList.members.size(), 3u);
    EXPECT_EQ(r.lastList.members[0].name, "太郎");
    EXPECT_EQ(r.lastList.members[1].name, "花子");
    EXPECT_EQ(r.lastList.members[1].goRank, "5k");
    EXPECT_EQ(r.lastList.members[2].number, 12);  // the receiver's own record comes last
    EXPECT_EQ(r.lastList.ownNumber, 12);
    // The names go back to the server as the same Shift-JIS bytes.
    EXPECT_EQ(encodeMemberRecord(r.lastList.members[1]).substr(4, 4), hanako);
}

// Type 3 has no handler, so it is reported as unknown and the following member-left frame is still
// dispatched.
TEST(FrameDispatcher, UnknownTypeShowsTheCorruptionMessageAndGoesOn) {
    std::string stream = frame(3, "xyz") + frame(9, le32(5));
    Recorder r;
    FrameDispatcher d(&r);
    d.feed(stream);
    // 12 bytes of the next frame are still in the buffer when type 3 is handled.
    EXPECT_THAT(r.events, ElementsAre("unknown:3:破損の恐れ12", "left:5"));
    EXPECT_THAT(r.types, ElementsAre(3, 9));
}

TEST(FrameDispatcher, TypesWithoutAHandlerAreAllUnknown) {
    // Every type listed must give an unknown event carrying the count 0, because nothing else is
    // buffered.
    for (int type : {0, 3, 4, 6, 13, 14, 15, 21, 28, 100, 253}) {
        Recorder r;
        FrameDispatcher d(&r);
        d.feed(frame(static_cast<std::uint8_t>(type), ""));
        EXPECT_THAT(r.events, ElementsAre("unknown:" + std::to_string(type) + ":破損の恐れ0"));
    }
}

// Only text that reads "TEST" up to its first NUL is answered; case, an extra letter or an empty
// text gets no reply.
TEST(FrameDispatcher, AnswersTheServersTestOnlyForTest) {
    struct Case {
        std::string text;
        bool answered;
    };
    const Case cases[] = {{"TEST", true}, {std::string("TEST\0junk", 9), true}, {"test", false},
                          {"TESTS", false}, {"", false}};
    for (const Case& c : cases) {
        Recorder r;
        FrameDispatcher d(&r);
        d.feed(frame(19, c.text));
        if (c.answered) {
            // The reply is a header with type 19, zero padding and length 0, with no payload.
            EXPECT_THAT(r.sent, ElementsAre(std::string("\x13\0\0\0\0\0\0\0", 8))) << c.text;
        } else {
            EXPECT_TRUE(r.sent.empty()) << c.text;
        }
        // The test frame is logged as an event whether or not it is answered.
        EXPECT_EQ(r.events.size(), 1u);
    }
}

TEST(FrameDispatcher, BadLengthLosesTheConnection) {
    // Both negative lengths and lengths above kMaxPayload count as bad.
    for (std::int32_t length : {-1, -2, std::numeric_limits<std::int32_t>::min(), kMaxPayload + 1,
                                std::numeric_limits<std::int32_t>::max()}) {
        Recorder r;
        FrameDispatcher d(&r);
        // The member-left frame before the bad header is dispatched; the valid frame after it is
        // not, because its bytes come once the connection counts as lost.
        d.feed(frame(9, le32(1)) + header(255, length) + frame(9, le32(2)));
        EXPECT_THAT(r.events, ElementsAre("left:1", "lost:" + std::to_string(length)));
        EXPECT_TRUE(d.lost());
        EXPECT_TRUE(d.idle());
        d.feed(frame(9, le32(3)));  // nothing more is dispatched, and the loss is told once
        EXPECT_EQ(r.events.size(), 2u);
    }
}

// kMaxPayload itself is allowed: the dispatcher waits for the payload instead of dropping the
// connection.
TEST(FrameDispatcher, LengthAtTheLimitWaitsForItsPayload) {
    Recorder r;
    FrameDispatcher d(&r);
    d.feed(header(5, kMaxPayload));
    EXPECT_TRUE(r.events.empty());
    EXPECT_FALSE(d.lost());
}

TEST(FrameDispatcher, MalformedKnownFrameIsSkipped) {
    Recorder r;
    FrameDispatcher d(&r);
    // The first payload is two bytes, too short for an int32; the second is shorter than a member
    // list's own number. Both are reported and the stream continues.
    d.feed(frame(9, "\x01\x02") + frame(8, "abc") + frame(9, le32(4)));
    EXPECT_THAT(r.events, ElementsAre("malformed:9:truncated", "malformed:8:truncated", "left:4"));
}

TEST(FrameDispatcher, ChunkArrivingWhileAHandlerRunsIsDispatchedAfterIt) {
    Recorder r;
    FrameDispatcher d(&r);
    // Ends with a member-left header of length 4 and only three payload bytes, so this frame is
    // not complete yet.
    const std::string later = chatFrame("b >second") + header(9, 4) + std::string("\x07\0\0", 3);
    // The nested feeds only buffer; their frames are dispatched after this handler returns, which
    // gives the order "handler done" before "chat:b >second".
    r.chatHook = [&](const RoomChat& c) {
        if (c.line != "a >first") return;
        EXPECT_FALSE(d.idle());
        // A modal window in the handler lets the socket deliver more bytes.
        d.feed(later);
        d.feed(std::string_view("\0", 1));  // completes the member-left frame
        r.events.push_back("handler done");
    };
    d.feed(chatFrame("a >first"));
    // "left:7" comes from the payload 07 00 00 00, read as a little-endian int32.
    EXPECT_THAT(r.events, ElementsAre("chat:a >first", "handler done", "chat:b >second", "left:7"));
    EXPECT_TRUE(d.idle());
}

TEST(FrameDispatcher, MayBeDestroyedByItsOwnHandler) {
    Recorder r;
    auto d = std::make_unique<FrameDispatcher>(&r);
    // The handler destroys the dispatcher during the first chat frame; feed must not go on to the
    // second frame afterwards.
    r.chatHook = [&](const RoomChat&) { d.reset(); };
    d->feed(chatFrame("a >x") + chatFrame("b >y"));
    EXPECT_EQ(d, nullptr);
    EXPECT_THAT(r.events, ElementsAre("chat:a >x"));
}

TEST(FrameDispatcher, StampsTheLastReceiveTimeWhenDataIsProcessed) {
    using namespace std::chrono;
    // The dispatcher reads time only through the injected clock, so the test sets it by changing
    // now.
    FrameDispatcher::TimePoint now{seconds(100)};
    Recorder r;
    FrameDispatcher d(&r, [&] { return now; });
    // The construction time counts as the first receive time.
    EXPECT_EQ(d.lastReceive(), now);
    now += seconds(30);
    d.feed("");
    // An empty chunk leaves the stamp unchanged.
    EXPECT_EQ(d.lastReceive(), FrameDispatcher::TimePoint{seconds(100)});
    d.feed(header(18, 0).substr(0, 3));  // part of a header counts as received data
    EXPECT_EQ(d.lastReceive(), now);
    now += seconds(5);
    d.feed(header(18, 0).substr(3));
    EXPECT_EQ(d.lastReceive(), now);
}

// --- Random streams ---------------------------------------------------------------------

TEST(FrameDispatcher, RandomBytesNeverCrashOrHang) {
    // Fixed seeds make each random run repeatable.
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        Recorder r;
        FrameDispatcher d(&r);
        // Up to 4095 random bytes per round, fed in random chunks of 1 to 300 bytes.
        std::string junk(rng() % 4096, '\0');
        for (char& c : junk) c = static_cast<char>(rng());
        // Keep lengths plausible in some rounds so that payloads are decoded too.
        if (round % 2 == 0)
            for (std::size_t i = 4; i + 4 <= junk.size(); i += 8 + rng() % 64) junk[i + 2] = junk[i + 3] = 0;
        for (std::size_t i = 0; i < junk.size();) {
            std::size_t n = 1 + rng() % 300;
            // An exactly sized copy: an over-read is a real overflow for the sanitizer.
            std::string_view piece = std::string_view(junk).substr(i, n);
            std::unique_ptr<char[]> exact(new char[piece.size()]);
            std::memcpy(exact.get(), piece.data(), piece.size());
            d.feed(std::string_view(exact.get(), piece.size()));
            i += n;
        }
        // Whatever the bytes, feed must return with no dispatch in progress.
        EXPECT_TRUE(d.idle());
    }
}

TEST(FrameDispatcher, RandomSplitsOfValidStreamsGiveTheSameFrames) {
    std::mt19937 rng(99);
    for (int round = 0; round < 200; ++round) {
        std::string stream;
        std::vector<std::string> expected;
        // Between 1 and 20 frames, about a third of them empty-payload keep-alives and the rest
        // chat lines of up to 1999 bytes.
        int frames = 1 + static_cast<int>(rng() % 20);
        for (int k = 0; k < frames; ++k) {
            if (rng() % 3 == 0) {
                stream += header(18, 0);
                expected.push_back("keepalive");
            } else {
                std::string line(rng() % 2000, 'x');
                stream += chatFrame(line);
                expected.push_back("chat:" + line);
            }
        }
        Recorder r;
        FrameDispatcher d(&r);
        for (std::size_t i = 0; i < stream.size();) {
            // Chunks of 1 to 1025 bytes, so long chat frames are split across several feeds.
            std::size_t n = 1 + rng() % 1025;
            d.feed(std::string_view(stream).substr(i, n));
            i += n;
        }
        ASSERT_EQ(r.events, expected) << "round " << round;
    }
}

}  // namespace
}  // namespace protocol
