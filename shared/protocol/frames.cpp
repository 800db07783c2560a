/*
 * Encodes and decodes each room-protocol frame: an eight-byte header (type byte, three zero bytes,
 * 32-bit length) followed by a payload whose layout depends on the type. Every frame struct has an
 * `append` that writes a whole frame onto a string and a `decode` that fills the struct from a
 * `FrameView` and returns a `DecodeResult`. Encoders mostly go through `build`, which writes the
 * header with a zero length and patches in the real length once the body is written. Decoders
 * share one pattern: check the type, read fields in order through a `PayloadReader`, stop at the
 * first failed read, and return `r.finish()`.
 */
#include "shared/protocol/frames.h"

#include <cstring>

#include "shared/text/sjis.h"

namespace protocol {

// --- Header and generic frames --------------------------------------------------------

FrameHeader readFrameHeader(const char* bytes) {
    // The length field starts four bytes into the header; bytes 1 to 3 are padding and are never
    // read.
    PayloadReader r(std::string_view(bytes + 4, 4));
    FrameHeader h;
    h.type = static_cast<std::uint8_t>(bytes[0]);
    r.i32(h.length, "length");
    return h;
}

void appendFrameHeader(std::string& out, std::uint8_t type, std::int32_t length) {
    // Writes exactly 1 + 3 + 4 = 8 bytes: the type, three zero bytes of padding and the length.
    ByteWriter w(out);
    w.u8(type);
    w.zeros(3);
    w.i32(length);
}

namespace {

// Appends a frame of `type` whose payload `body` writes, then fills in the length.
template <class Body>
void build(std::string& out, std::uint8_t type, Body&& body) {
    // `out` may already hold earlier frames, so the length is measured from where this frame
    // starts and not from the start of the string.
    std::size_t start = out.size();
    appendFrameHeader(out, type, 0);
    ByteWriter w(out);
    body(w);
    // Measured from `out` itself, so bodies that append straight to `out` (the member-record
    // frames) and not through `w` are counted too. Example: `out` holds 10 bytes and the body
    // writes 5, so the size is 10 + 8 + 5 = 23 and the length is 23 - 10 - 8 = 5.
    auto length = static_cast<std::uint32_t>(out.size() - start - kFrameHeaderSize);
    // Overwrites the placeholder length written above, least significant byte first, at bytes 4 to
    // 7 of this frame's header.
    for (int i = 0; i < 4; ++i) out[start + 4 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
}

// A reader over the payload once the type has been checked.
bool expectType(const FrameView& frame, std::uint8_t type, PayloadReader& r) {
    // The failure is recorded in `r`, so a later `r.result()` or `r.finish()` reports WrongType.
    if (frame.type != type) return r.fail(DecodeStatus::WrongType, "type");
    return true;
}

bool expectTypes(const FrameView& frame, std::uint8_t a, std::uint8_t b, PayloadReader& r) {
    if (frame.type != a && frame.type != b) return r.fail(DecodeStatus::WrongType, "type");
    return true;
}

}  // namespace

void appendFrame(std::string& out, std::uint8_t type, std::string_view payload) {
    appendFrameHeader(out, type, static_cast<std::int32_t>(payload.size()));
    out.append(payload);
}

std::string encodeFrame(std::uint8_t type, std::string_view payload) {
    std::string out;
    out.reserve(kFrameHeaderSize + payload.size());
    appendFrame(out, type, payload);
    return out;
}

std::optional<std::string> encodeTextFrame(std::uint8_t type, std::string_view utf8) {
    // Returns nothing for an empty text when the type is above 5; empty texts of lower types still
    // produce a frame with an empty payload.
    if (utf8.empty() && type > 5) return std::nullopt;
    // The payload is the text after conversion by `sjis::fromUtf8`, so its length is the converted
    // size, not the UTF-8 size.
    return encodeFrame(type, sjis::fromUtf8(utf8));
}

// --- Member messages (type 12 body, both directions) -------------------------------------

namespace {

void writeMemberMessage(ByteWriter& w, const MemberMessage& m) {
    using namespace member_subtype;
    w.u8(m.subtype);
    switch (m.subtype) {
        case kFile: {
            // The name is converted here, not by the writer, so that its converted size can go
            // into the size field before it is written raw.
            std::string name = sjis::fromUtf8(m.fileName);
            // The size covers everything after this field: the name's 4-byte length prefix, the
            // name bytes and the content. Example: a 5-byte name and 100 bytes of content give 4 +
            // 5 + 100 = 109.
            w.i32(static_cast<std::int32_t>(4 + name.size() + m.content.size()));
            w.str32Raw(name);
            w.raw(m.content);
            break;
        }
        case kChallenge:
        case kConditions:
        case kDecline:
            w.str8(m.topic);
            w.str32(m.text);
            break;
        case kAccept: w.str8(m.topic); break;
        case kNotice: w.text(m.text); break;
        case kWhisper: w.str32(m.text); break;
        // Any other subtype is written as the subtype byte alone.
        default: break;
    }
}

// `fromServer` decides what an unknown subtype is: ignorable from the server,
// refused when a lobby sends it.
bool readMemberMessage(PayloadReader& r, MemberMessage& m, bool fromServer) {
    using namespace member_subtype;
    if (!r.u8(m.subtype, "subtype")) return false;
    switch (m.subtype) {
        case kFile: {
            std::int32_t n = 0;
            if (!r.i32(n, "file size")) return false;
            // Below 4 there would be no room for the name's length prefix, and a size beyond what
            // is left can never be satisfied.
            if (n < 4 || static_cast<std::size_t>(n) > r.remaining())
                return r.fail(DecodeStatus::BadLength, "file size");
            // `end` marks where the file part stops, so the content length is whatever the name
            // leaves of the announced size.
            std::size_t end = r.offset() + static_cast<std::size_t>(n);
            if (!r.str32(m.fileName, "file name")) return false;
            // The name's own length prefix can reach past the announced size; this catches that
            // before `end - r.offset()` would wrap around.
            if (r.offset() > end) return r.fail(DecodeStatus::BadLength, "file name");
            std::string_view content;
            if (!r.raw(end - r.offset(), content, "file content")) return false;
            m.content.assign(content);
            return true;
        }
        case kChallenge:
        case kConditions:
        case kDecline: return r.str8(m.topic, "topic") && r.str32(m.text, "text");
        case kAccept: return r.str8(m.topic, "topic");
        case kNotice:
            // Only the server may send a notice: the lobby-to-server direction refuses it.
            if (!fromServer) return r.fail(DecodeStatus::BadValue, "subtype");
            m.text = r.restText();
            return true;
        case kWhisper: return r.str32(m.text, "text");
        default:
            if (!fromServer) return r.fail(DecodeStatus::BadValue, "subtype");
            // Consumes the rest so that the frame decodes with no bytes left over.
            r.restBytes();  // other subtypes carry nothing the lobby reads
            return true;
    }
}

}  // namespace

// ===== Lobby to server ================================================================

void append(std::string& out, const AdminRequest& f) {
    build(out, f.type, [&](ByteWriter& w) { w.text(f.text); });
}
DecodeResult decode(const FrameView& frame, AdminRequest& out) {
    using namespace to_server;
    PayloadReader r(frame.payload);
    // The admin request struct carries its own type, so any of these five types decodes into it
    // and the type is stored back into `out`.
    if (frame.type != kAdminProcesses && frame.type != kAdminFiles && frame.type != kAdminStart &&
        frame.type != kAdminStop && frame.type != kAdminDelete) {
        r.fail(DecodeStatus::WrongType, "type");
        return r.result();
    }
    out.type = frame.type;
    out.text = r.restText();
    return r.finish();
}

void append(std::string& out, const AdminPutFile& f) {
    build(out, to_server::kAdminPutFile, [&](ByteWriter& w) {
        w.text(f.path);
        // A zero byte ends the path; the content that follows is raw and may itself contain zero
        // bytes.
        w.u8(0);
        w.raw(f.content);
    });
}
DecodeResult decode(const FrameView& frame, AdminPutFile& out) {
    PayloadReader r(frame.payload);
    if (!expectType(frame, to_server::kAdminPutFile, r)) return r.result();
    // The first zero byte in the payload ends the path, so a path can never contain one while the
    // content may.
    std::size_t nul = frame.payload.find('\0');
    if (nul == std::string_view::npos) {
        r.fail(DecodeStatus::BadValue, "path terminator");
        return r.result();
    }
    std::string_view path, skip;
    // Both reads are known to fit because `nul` lies inside the payload, so their results are not
    // checked.
    r.raw(nul, path, "path");
    r.raw(1, skip, "path terminator");
    out.path = sjis::toUtf8(path);
    out.content.assign(r.restBytes());
    return r.finish();
}

void append(std::string& out, const EnterRoom& f) {
    build(out, to_server::kEnterRoom, [&](ByteWriter& w) {
        // Id and password are trimmed before sending and the three parts are joined with colons.
        w.text(trimmed(f.id));
        w.u8(':');
        w.text(trimmed(f.password));
        w.u8(':');
        w.text(std::to_string(f.member));
    });
}
DecodeResult decode(const FrameView& frame, EnterRoom& out) {
    PayloadReader r(frame.payload);
    if (!expectType(frame, to_server::kEnterRoom, r)) return r.result();
    std::string text = r.restText();
    // The id ends at the first colon and the member number starts after the last, so the password
    // may contain colons but the id may not. Example: "abc:p:q:7" gives id "abc", password "p:q",
    // member 7.
    std::size_t first = text.find(':');
    std::size_t last = text.rfind(':');
    // A text with a single colon has `first == last` and is refused, as is one with none.
    if (first == std::string::npos || first == last) {
        r.fail(DecodeStatus::BadValue, "separator");
        return r.result();
    }
    // The number is parsed with `parseInt32`; a text it rejects after the last colon fails the
    // frame.
    auto member = parseInt32(std::string_view(text).substr(last + 1));
    if (!member) {
        r.fail(DecodeStatus::BadValue, "member");
        return r.result();
    }
    out.id = text.substr(0, first);
    out.password = text.substr(first + 1, last - first - 1);
    out.member = *member;
    return r.finish();
}

void append(std::string& out, const OwnStatus& f) {
    // The status travels as decimal text, not as a binary integer.
    build(out, to_server::kOwnStatus, [&](ByteWriter& w) { w.text(std::to_string(f.status)); });
}
DecodeResult decode(const FrameView& frame, OwnStatus& out) {
    PayloadReader r(frame.payload);
    if (!expectType(frame, to_server::kOwnStatus, r)) return r.result();
    // Parsed from the raw bytes, without text conversion.
    auto status = parseInt32(r.restBytes());
    if (!status) {
        r.fail(DecodeStatus::BadValue, "status");
        return r.result();
    }
    out.status = *status;
    return r.finish();
}

void append(std::string& out, const OwnProfile& f) {
    build(out, to_server::kOwnProfile, [&](ByteWriter& w) { w.text(f.text); });
}
DecodeResult decode(const FrameView& frame, OwnProfile& out) {
    PayloadReader r(frame.payload);
    if (!expectType(frame, to_server::kOwnProfile, r)) return r.result();
    out.text = r.restText();
    return r.finish();
}

void append(std::string& out, const ToMember& f) {
    build(out, to_server::kToMember, [&](ByteWriter& w) {
        w.i32(f.target);
        writeMemberMessage(w, f.message);
    });
}
DecodeResult decode(const FrameView& frame, ToMember& out) {
    PayloadReader r(frame.payload);
    // The `&&` chain stops at the first failed read, so the message is read only when the type
    // matched and the target was present; lobby rules apply to subtypes.
    if (expectType(frame, to_server::kToMember, r) && r.i32(out.target, "target"))
        readMemberMessage(r, out.message, false);
    return r.finish();
}

void append(std::string& out, const OwnRecord& f) {
    // The record is appended to `out` directly, not through the writer; `build` still counts it in
    // the length.
    build(out, to_server::kOwnRecord, [&](ByteWriter&) { appendMemberRecord(out, f.record); });
}
DecodeResult decode(const FrameView& frame, OwnRecord& out) {
    PayloadReader r(frame.payload);
    if (expectType(frame, to_server::kOwnRecord, r)) readMemberRecord(r, out.record);
    return r.finish();
}

void append(std::string& out, const TestAnswer&) { appendFrame(out, to_server::kTestAnswer, {}); }
DecodeResult decode(const FrameView& frame, TestAnswer&) {
    PayloadReader r(frame.payload);
    expectType(frame, to_server::kTestAnswer, r);
    return r.finish();
}

void append(std::string& out, const GameListRequest& f) {
    build(out, to_server::kGameListRequest, [&](ByteWriter& w) { w.str32(f.filter); });
}
DecodeResult decode(const FrameView& frame, GameListRequest& out) {
    PayloadReader r(frame.payload);
    if (expectType(frame, to_server::kGameListRequest, r)) r.str32(out.filter, "filter");
    return r.finish();
}

void append(std::string& out, const RegisterGame& f) {
    build(out, to_server::kRegisterGame, [&](ByteWriter& w) {
        w.str8(f.topic);
        // A zero byte between topic and room kind; the decoder reads it but does not check its
        // value.
        w.u8(0);
        w.u8(f.roomKind);
        w.str32(f.header);
        // The player count is always 2 here, followed by the black and the white member.
        w.i32(2);
        w.i32(f.black);
        w.i32(f.white);
    });
}
DecodeResult decode(const FrameView& frame, RegisterGame& out) {
    PayloadReader r(frame.payload);
    std::uint8_t reserved = 0;
    std::int32_t players = 0;
    if (expectType(frame, to_server::kRegisterGame, r) && r.str8(out.topic, "topic") &&
        r.u8(reserved, "reserved") && r.u8(out.roomKind, "room kind") && r.str32(out.header, "header") &&
        r.i32(players, "player count")) {
        // Any other count is recorded as BadValue; the two member reads still follow.
        if (players != 2) r.fail(DecodeStatus::BadValue, "player count");
        r.i32(out.black, "black");
        r.i32(out.white, "white");
    }
    return r.finish();
}

void append(std::string& out, const GameTraffic& f) {
    using namespace game_subtype;
    build(out, to_server::kGameTraffic, [&](ByteWriter& w) {
        w.str8(f.topic);
        // Without a subtype the payload is the topic alone, which the decoder reads as "no
        // subtype".
        if (!f.subtype) return;
        w.u8(*f.subtype);
        switch (*f.subtype) {
            case kGameLast: w.u8(f.value); break;
            case kMove:
            case kChat:
            case kCommand:
            case kRetryGame:
            case kMove2: w.text(f.text); break;
            case kWatch: w.i32(f.member); break;
            // Subtypes not listed are written as the subtype byte alone.
            default: break;
        }
    });
}
DecodeResult decode(const FrameView& frame, GameTraffic& out) {
    using namespace game_subtype;
    PayloadReader r(frame.payload);
    if (!expectType(frame, to_server::kGameTraffic, r) || !r.str8(out.topic, "topic")) return r.result();
    out.subtype.reset();
    // A payload that ends right after the topic leaves `out.subtype` empty, matching an encode
    // with no subtype.
    if (r.remaining() == 0) return r.finish();
    std::uint8_t subtype = 0;
    r.u8(subtype, "subtype");
    out.subtype = subtype;
    switch (subtype) {
        case kGameLast: r.u8(out.value, "value"); break;
        case kMove:
        case kChat:
        case kCommand:
        case kRetryGame:
        case kMove2: out.text = r.restText(); break;
        case kWatch: r.i32(out.member, "member"); break;
        // These three subtypes carry nothing after the subtype byte.
        case kCancelled:
        case kBoardClosed:
        case kReady: break;
        // Subtypes not listed are refused here, although `append` writes them without complaint.
        default: r.fail(DecodeStatus::BadValue, "subtype"); break;
    }
    return r.finish();
}

void append(std::string& out, const LeaveRoom&) { appendFrame(out, to_server::kLeaveRoom, {}); }
DecodeResult decode(const FrameView& frame, LeaveRoom&) {
    PayloadReader r(frame.payload);
    expectType(frame, to_server::kLeaveRoom, r);
    return r.finish();
}

void append(std::string& out, const RoomChatLine& f) {
    build(out, to_server::kRoomChat, [&](ByteWriter& w) { w.text(f.line); });
}
DecodeResult decode(const FrameView& frame, RoomChatLine& out) {
    PayloadReader r(frame.payload);
    if (expectType(frame, to_server::kRoomChat, r)) out.line = r.restText();
    return r.finish();
}

// ===== Server to lobby ================================================================

void append(std::string& out, const AdminReply& f) {
    build(out, f.type, [&](ByteWriter& w) { w.text(f.text); });
}
DecodeResult decode(const FrameView& frame, AdminReply& out) {
    PayloadReader r(frame.payload);
    if (expectTypes(frame, from_server::kAdminReply1, from_server::kAdminReply2, r)) {
        out.type = frame.type;
        // The text is read with `restTextToNul`, as are the test and announcement frames, while
        // most other server frames use `restText`.
        out.text = r.restTextToNul();
    }
    return r.finish();
}

void append(std::string& out, const ServerFile& f) { appendFrame(out, from_server::kFile, f.content); }
DecodeResult decode(const FrameView& frame, ServerFile& out) {
    PayloadReader r(frame.payload);
    if (expectType(frame, from_server::kFile, r)) out.content.assign(r.restBytes());
    return r.finish();
}

void append(std::string& out, const MemberEntered& f) {
    build(out, from_server::kMemberEntered, [&](ByteWriter&) { appendMemberRecord(out, f.record); });
}
DecodeResult decode(const FrameView& frame, MemberEntered& out) {
    PayloadReader r(frame.payload);
    if (expectType(frame, from_server::kMemberEntered, r)) readMemberRecord(r, out.record);
    return r.finish();
}

void append(std::string& out, const MemberList& f) {
    build(out, from_server::kMemberList, [&](ByteWriter& w) {
        // Reserves room for every record plus the trailing own number, so that the records are
        // appended without repeated growth.
        out.reserve(out.size() + f.members.size() * kMemberRecordSize + 4);
        // Records go straight into `out`, while the own number goes through `w`; both land in
        // order because `w` appends to the same string.
        for (const MemberRecord& m : f.members) appendMemberRecord(out, m);
        w.i32(f.ownNumber);
    });
}
DecodeResult decode(const FrameView& frame, MemberList& out) {
    PayloadReader r(frame.payload);
    if (!expectType(frame, from_server::kMemberList, r)) return r.result();
    // Fewer than 4 bytes cannot even hold the trailing own number.
    if (frame.payload.size() < 4) {
        r.fail(DecodeStatus::Truncated, "own number");
        return r.result();
    }
    // What precedes the own number must be a whole number of records. Example: a payload of 4 + 3
    // * kMemberRecordSize bytes holds 3 members.
    if ((frame.payload.size() - 4) % kMemberRecordSize != 0) {
        r.fail(DecodeStatus::BadSize, "member records");
        return r.result();
    }
    std::size_t n = (frame.payload.size() - 4) / kMemberRecordSize;
    // The size checks above ensure that every record read and the final number fit.
    out.members.resize(n);
    for (MemberRecord& m : out.members) readMemberRecord(r, m);
    r.i32(out.ownNumber, "own number");
    return r.finish();
}

void append(std::string& out, const MemberLeft& f) {
    build(out, from_server::kMemberLeft, [&](ByteWriter& w) { w.i32(f.member); });
}
DecodeResult decode(const FrameView& frame, MemberLeft& out) {
    PayloadReader r(frame.payload);
    if (expectType(frame, from_server::kMemberLeft, r)) r.i32(out.member, "member");
    return r.finish();
}

void append(std::string& out, const MemberChanged& f) {
    build(out, from_server::kMemberChanged, [&](ByteWriter&) { appendMemberRecord(out, f.record); });
}
DecodeResult decode(const FrameView& frame, MemberChanged& out) {
    PayloadReader r(frame.payload);
    if (expectType(frame, from_server::kMemberChanged, r)) readMemberRecord(r, out.record);
    return r.finish();
}

void append(std::string& out, const StatusChanged& f) {
    build(out, from_server::kStatusChanged, [&](ByteWriter& w) {
        w.i32(f.member);
        w.i32(f.status);
    });
}
DecodeResult decode(const FrameView& frame, StatusChanged& out) {
    PayloadReader r(frame.payload);
    if (expectType(frame, from_server::kStatusChanged, r)) {
        r.i32(out.member, "member");
        r.i32(out.status, "status");
    }
    return r.finish();
}

void append(std::string& out, const FromMember& f) {
    build(out, from_server::kFromMember, [&](ByteWriter& w) {
        w.i32(f.sender);
        w.f64(f.time);
        writeMemberMessage(w, f.message);
    });
}
DecodeResult decode(const FrameView& frame, FromMember& out) {
    PayloadReader r(frame.payload);
    if (expectType(frame, from_server::kFromMember, r) && r.i32(out.sender, "sender") &&
        r.f64(out.time, "time"))
        readMemberMessage(r, out.message, true);
    return r.finish();
}

void append(std::string& out, const WatchStart& f) {
    build(out, from_server::kWatchStart, [&](ByteWriter& w) {
        w.str8(f.topic);
        w.str32(f.header);
        w.i32(f.value);
    });
}
DecodeResult decode(const FrameView& frame, WatchStart& out) {
    PayloadReader r(frame.payload);
    if (expectType(frame, from_server::kWatchStart, r)) {
        // The three reads are not chained; once one fails, the failure recorded in `r` is what
        // `finish` reports.
        r.str8(out.topic, "topic");
        r.str32(out.header, "header");
        r.i32(out.value, "value");
    }
    return r.finish();
}

void append(std::string& out, const GameStart& f) {
    build(out, from_server::kGameStart, [&](ByteWriter& w) {
        w.str8(f.topic);
        w.str32(f.header);
        w.i32(f.colour);
        // The count is written before the players, so the decoder can size its vector.
        w.i32(static_cast<std::int32_t>(f.players.size()));
        for (std::int32_t p : f.players) w.i32(p);
    });
}
DecodeResult decode(const FrameView& frame, GameStart& out) {
    PayloadReader r(frame.payload);
    std::int32_t n = 0;
    if (expectType(frame, from_server::kGameStart, r) && r.str8(out.topic, "topic") &&
        r.str32(out.header, "header") && r.i32(out.colour, "colour") && r.i32(n, "player count")) {
        // Each player takes 4 bytes, so the count is bounded by what remains before anything is
        // allocated. Example: with 10 bytes left at most 2 players are accepted; a count of 3
        // fails.
        if (n < 0 || static_cast<std::size_t>(n) > r.remaining() / 4) {
            r.fail(DecodeStatus::BadLength, "player count");
        } else {
            out.players.resize(static_cast<std::size_t>(n));
            for (std::int32_t& p : out.players) r.i32(p, "player");
        }
    }
    return r.finish();
}

void append(std::string& out, const KeepAlive&) { appendFrame(out, from_server::kKeepAlive, {}); }
DecodeResult decode(const FrameView& frame, KeepAlive&) {
    PayloadReader r(frame.payload);
    expectType(frame, from_server::kKeepAlive, r);
    return r.finish();
}

void append(std::string& out, const TestRequest& f) {
    build(out, from_server::kTest, [&](ByteWriter& w) { w.text(f.text); });
}
DecodeResult decode(const FrameView& frame, TestRequest& out) {
    PayloadReader r(frame.payload);
    if (expectType(frame, from_server::kTest, r)) out.text = r.restTextToNul();
    return r.finish();
}

void append(std::string& out, const GameList& f) {
    build(out, from_server::kGameList, [&](ByteWriter& w) {
        w.i32(static_cast<std::int32_t>(f.games.size()));
        for (const GameListEntry& g : f.games) {
            w.str8(g.topic);
            w.str32(g.header);
            w.str32(g.state);
        }
    });
}
DecodeResult decode(const FrameView& frame, GameList& out) {
    // The smallest entry is a str8 and two str32 with empty texts.
    constexpr std::size_t kMinEntry = 1 + 4 + 4;
    PayloadReader r(frame.payload);
    std::int32_t n = 0;
    if (expectType(frame, from_server::kGameList, r) && r.i32(n, "game count")) {
        // Checked before resizing, so a large count in a short payload cannot allocate a huge
        // vector. Example: with 20 bytes left, 20 / 9 = 2 entries at most.
        if (n < 0 || static_cast<std::size_t>(n) > r.remaining() / kMinEntry) {
            r.fail(DecodeStatus::BadLength, "game count");
        } else {
            out.games.resize(static_cast<std::size_t>(n));
            for (GameListEntry& g : out.games) {
                r.str8(g.topic, "topic");
                r.str32(g.header, "header");
                r.str32(g.state, "state");
            }
        }
    }
    return r.finish();
}

namespace {
// Layout shared by the move, command and record frames: a str8 topic followed by text to the end
// of the payload.
template <class F>
void appendTopicText(std::string& out, std::uint8_t type, const F& f) {
    build(out, type, [&](ByteWriter& w) {
        w.str8(f.topic);
        w.text(f.text);
    });
}
template <class F>
DecodeResult decodeTopicText(const FrameView& frame, std::uint8_t type, F& out) {
    PayloadReader r(frame.payload);
    if (expectType(frame, type, r) && r.str8(out.topic, "topic")) out.text = r.restText();
    return r.finish();
}
}  // namespace

void append(std::string& out, const GameMove& f) { appendTopicText(out, from_server::kGameMove, f); }
DecodeResult decode(const FrameView& frame, GameMove& out) {
    return decodeTopicText(frame, from_server::kGameMove, out);
}

void append(std::string& out, const GameCommand& f) { appendTopicText(out, from_server::kGameCommand, f); }
DecodeResult decode(const FrameView& frame, GameCommand& out) {
    return decodeTopicText(frame, from_server::kGameCommand, out);
}

void append(std::string& out, const GameRecord& f) { appendTopicText(out, from_server::kGameRecord, f); }
DecodeResult decode(const FrameView& frame, GameRecord& out) {
    return decodeTopicText(frame, from_server::kGameRecord, out);
}

void append(std::string& out, const GameChat& f) {
    // The frame type, not a payload field, tells whether the chat came from a player or a
    // spectator.
    build(out, f.fromSpectator ? from_server::kSpectatorChat : from_server::kPlayerChat, [&](ByteWriter& w) {
        w.str8(f.topic);
        w.i32(f.sender);
        w.f64(f.time);
        w.text(f.text);
    });
}
DecodeResult decode(const FrameView& frame, GameChat& out) {
    PayloadReader r(frame.payload);
    if (expectTypes(frame, from_server::kPlayerChat, from_server::kSpectatorChat, r) &&
        r.str8(out.topic, "topic") && r.i32(out.sender, "sender") && r.f64(out.time, "time")) {
        // Set only on success; a failed decode leaves `fromSpectator` as it was.
        out.fromSpectator = frame.type == from_server::kSpectatorChat;
        out.text = r.restText();
    }
    return r.finish();
}

void append(std::string& out, const GameOver& f) {
    build(out, from_server::kGameOver, [&](ByteWriter& w) { w.str8(f.topic); });
}
DecodeResult decode(const FrameView& frame, GameOver& out) {
    PayloadReader r(frame.payload);
    if (expectType(frame, from_server::kGameOver, r)) r.str8(out.topic, "topic");
    return r.finish();
}

void append(std::string& out, const Announcement& f) {
    build(out, from_server::kAnnouncement, [&](ByteWriter& w) { w.text(f.text); });
}
DecodeResult decode(const FrameView& frame, Announcement& out) {
    PayloadReader r(frame.payload);
    if (expectType(frame, from_server::kAnnouncement, r)) out.text = r.restTextToNul();
    return r.finish();
}

void append(std::string& out, const RoomChat& f) {
    build(out, from_server::kRoomChat, [&](ByteWriter& w) {
        w.i32(f.sender);
        w.f64(f.time);
        w.text(f.line);
    });
}
DecodeResult decode(const FrameView& frame, RoomChat& out) {
    PayloadReader r(frame.payload);
    // The line is read only once the sender and the time are both present; it takes the rest of
    // the payload.
    if (expectType(frame, from_server::kRoomChat, r) && r.i32(out.sender, "sender") &&
        r.f64(out.time, "time"))
        out.line = r.restText();
    return r.finish();
}

}  // namespace protocol
