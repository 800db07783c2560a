/*
 * Turns received bytes into handler calls. feed appends them to a FrameReader, drains each
 * complete frame, decodes it by type and calls the matching ServerFrameHandler method. A handler
 * may call feed again, clear the handler or destroy the dispatcher from inside a callback. idle_
 * makes a nested feed only append. destroyed_ points at a flag on the running feed's stack that
 * the destructor sets, so the loop then returns without touching members.
 */
#include "shared/protocol/dispatcher.h"

namespace protocol {

// Fixed text followed by the count of bytes still buffered.
std::string corruptionMessage(std::size_t bytesRemaining) {
    return "破損の恐れ" + std::to_string(bytesRemaining);
}

// now() reads clock_, so clock_ must be initialised before lastReceive_.
FrameDispatcher::FrameDispatcher(ServerFrameHandler* handler, Clock clock)
    : handler_(handler), clock_(std::move(clock)), lastReceive_(now()) {}

FrameDispatcher::~FrameDispatcher() {
    if (destroyed_) *destroyed_ = true;
}

// An empty Clock falls back to the steady clock, so a clock is needed only to control time.
FrameDispatcher::TimePoint FrameDispatcher::now() const {
    return clock_ ? clock_() : std::chrono::steady_clock::now();
}

void FrameDispatcher::feed(std::string_view chunk) {
    reader_.append(chunk);
    // A running loop picks the bytes up; a lost stream was reported once already.
    if (!idle_ || handler_ == nullptr || reader_.broken()) return;

    // Set by the destructor through destroyed_ if a callback destroys this object. It lives on
    // this call's stack, so it stays valid after that.
    bool destroyed = false;
    destroyed_ = &destroyed;
    idle_ = false;
    std::uint8_t type = 0;
    // The payload is taken out of the reader before dispatching, so that chunks
    // appended by a nested feed cannot move it under the handler.
    while (reader_.buffered() > 0) {
        // Taken for each frame, so it stays recent during a long drain.
        lastReceive_ = now();
        FrameReader::Status status = reader_.next(type, payload_);
        if (status == FrameReader::Status::NeedMore) break;
        if (status == FrameReader::Status::BadLength) {
            // A bad length ends the loop, and the broken reader then makes every later feed return
            // at once.
            handler_->onConnectionLost(reader_.badLength());
            if (destroyed) return;
            break;
        }
        handler_->onFrameType(type);
        if (destroyed) return;
        dispatch(type, payload_);
        if (destroyed) return;
        // A callback that clears the handler stops the loop, and the remaining bytes stay
        // buffered.
        if (handler_ == nullptr) break;
    }
    idle_ = true;
    destroyed_ = nullptr;
}

namespace {
// Decodes into a default-constructed Frame and calls the member function only on success.
// Otherwise the handler gets onMalformedFrame with the decode result.
template <class Frame, class Method>
void decodeAndCall(ServerFrameHandler& h, std::uint8_t type, std::string_view payload, Method method) {
    Frame frame;
    DecodeResult result = decode(FrameView{type, payload}, frame);
    if (result)
        (h.*method)(frame);
    else
        h.onMalformedFrame(type, result);
}
}  // namespace

void FrameDispatcher::dispatch(std::uint8_t type, std::string_view payload) {
    using namespace from_server;
    ServerFrameHandler& h = *handler_;
    using H = ServerFrameHandler;
    // Two codes share AdminReply and two share GameChat. The handler can tell them apart by
    // onFrameType, which feed calls just before dispatch.
    switch (type) {
        case kAdminReply1:
        case kAdminReply2: decodeAndCall<AdminReply>(h, type, payload, &H::onAdminReply); return;
        case kFile: decodeAndCall<ServerFile>(h, type, payload, &H::onServerFile); return;
        case kMemberEntered: decodeAndCall<MemberEntered>(h, type, payload, &H::onMemberEntered); return;
        case kMemberList: decodeAndCall<MemberList>(h, type, payload, &H::onMemberList); return;
        case kMemberLeft: decodeAndCall<MemberLeft>(h, type, payload, &H::onMemberLeft); return;
        case kMemberChanged: decodeAndCall<MemberChanged>(h, type, payload, &H::onMemberChanged); return;
        case kStatusChanged: decodeAndCall<StatusChanged>(h, type, payload, &H::onStatusChanged); return;
        case kFromMember: decodeAndCall<FromMember>(h, type, payload, &H::onFromMember); return;
        case kWatchStart: decodeAndCall<WatchStart>(h, type, payload, &H::onWatchStart); return;
        case kGameStart: decodeAndCall<GameStart>(h, type, payload, &H::onGameStart); return;
        case kKeepAlive: decodeAndCall<KeepAlive>(h, type, payload, &H::onKeepAlive); return;
        case kTest: {
            TestRequest test;
            DecodeResult result = decode(FrameView{type, payload}, test);
            if (!result) {
                h.onMalformedFrame(type, result);
                return;
            }
            // A test frame whose text is TEST is answered with TestAnswer before onTest runs.
            if (test.text == "TEST") h.sendFrame(encode(TestAnswer{}));
            h.onTest(test);
            return;
        }
        case kGameList: decodeAndCall<GameList>(h, type, payload, &H::onGameList); return;
        case kGameMove: decodeAndCall<GameMove>(h, type, payload, &H::onGameMove); return;
        case kGameCommand: decodeAndCall<GameCommand>(h, type, payload, &H::onGameCommand); return;
        case kPlayerChat:
        case kSpectatorChat: decodeAndCall<GameChat>(h, type, payload, &H::onGameChat); return;
        case kGameOver: decodeAndCall<GameOver>(h, type, payload, &H::onGameOver); return;
        case kGameRecord: decodeAndCall<GameRecord>(h, type, payload, &H::onGameRecord); return;
        case kAnnouncement: decodeAndCall<Announcement>(h, type, payload, &H::onAnnouncement); return;
        case kRoomChat: decodeAndCall<RoomChat>(h, type, payload, &H::onRoomChat); return;
        // The payload was already taken out, so buffered() counts only the bytes after this frame.
        default: h.onUnknownFrame(type, reader_.buffered(), corruptionMessage(reader_.buffered())); return;
    }
}

}  // namespace protocol
