#pragma once
// The room connection's frame dispatcher: received chunks in, decoded frames out
// to a handler that the room window implements. Plain C++; knows no widgets and
// no sockets.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shared/protocol/framereader.h"
#include "shared/protocol/frames.h"

namespace protocol {

// Caption and text of the message shown for a frame of a type the lobby does not
// know: "破損の恐れ" followed by the count of bytes still buffered.
inline constexpr std::string_view kInfoCaption = "情報";
std::string corruptionMessage(std::size_t bytesRemaining);

// What the room window does with each frame from the server. Every method has a
// default that ignores the frame, except sendFrame: the frame layer answers the
// server's test by itself and needs a way back.
class ServerFrameHandler {
public:
    virtual ~ServerFrameHandler() = default;

    // Queues a whole frame for sending on the connection.
    virtual void sendFrame(std::string_view frame) = 0;

    // Called with each frame's type before it is handled (the room window shows
    // it when the windows-maximised setting is off).
    virtual void onFrameType(std::uint8_t /*type*/) {}

    virtual void onAdminReply(const AdminReply&) {}
    virtual void onServerFile(const ServerFile&) {}
    virtual void onMemberEntered(const MemberEntered&) {}
    virtual void onMemberList(const MemberList&) {}
    virtual void onMemberLeft(const MemberLeft&) {}
    virtual void onMemberChanged(const MemberChanged&) {}
    virtual void onStatusChanged(const StatusChanged&) {}
    virtual void onFromMember(const FromMember&) {}
    virtual void onWatchStart(const WatchStart&) {}
    virtual void onGameStart(const GameStart&) {}
    virtual void onKeepAlive(const KeepAlive&) {}
    // After the answer to a "TEST" was sent.
    virtual void onTest(const TestRequest&) {}
    virtual void onGameList(const GameList&) {}
    virtual void onGameMove(const GameMove&) {}
    virtual void onGameCommand(const GameCommand&) {}
    virtual void onGameChat(const GameChat&) {}
    virtual void onGameOver(const GameOver&) {}
    virtual void onGameRecord(const GameRecord&) {}
    virtual void onAnnouncement(const Announcement&) {}
    virtual void onRoomChat(const RoomChat&) {}

    // A frame of a type the lobby has no use for; its payload was consumed and
    // dispatching goes on. `message` is corruptionMessage(bytesRemaining).
    virtual void onUnknownFrame(std::uint8_t /*type*/, std::size_t /*bytesRemaining*/,
                                const std::string& /*message*/) {}
    // A known type whose payload does not fit its layout; the frame is skipped
    // and dispatching goes on.
    virtual void onMalformedFrame(std::uint8_t /*type*/, const DecodeResult&) {}
    // A header announced a negative length (the server's -1) or one beyond the
    // size limit: the connection is lost and nothing more is dispatched. The
    // handler must not free the connection here; it posts that for later.
    virtual void onConnectionLost(std::int32_t /*length*/) {}
};

// Reassembles frames from chunks of any size and hands each to the handler, one
// after another in arrival order. A chunk fed while a handler runs (a handler
// that waits in a modal window lets the socket deliver more) is only buffered;
// the running loop takes it up after that handler returns. The dispatcher may be
// destroyed from inside a handler: the loop then stops at once.
class FrameDispatcher {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;

    // Without a handler, fed bytes are only buffered. The clock defaults to the
    // steady clock (the watchdog must not jump with the wall clock).
    explicit FrameDispatcher(ServerFrameHandler* handler = nullptr, Clock clock = {});
    ~FrameDispatcher();
    FrameDispatcher(const FrameDispatcher&) = delete;
    FrameDispatcher& operator=(const FrameDispatcher&) = delete;

    void setHandler(ServerFrameHandler* handler) { handler_ = handler; }

    // Appends a received chunk and dispatches every frame that is complete.
    void feed(std::string_view chunk);

    // True while no dispatching loop runs.
    bool idle() const { return idle_; }
    // True once a bad length ended the stream.
    bool lost() const { return reader_.broken(); }
    // When received data was last processed (or touch() was called).
    TimePoint lastReceive() const { return lastReceive_; }
    void touch() { lastReceive_ = now(); }
    std::size_t buffered() const { return reader_.buffered(); }

    // Drops everything buffered (the transport failed).
    void clear() { reader_.clear(); }

private:
    TimePoint now() const;
    void dispatch(std::uint8_t type, std::string_view payload);

    ServerFrameHandler* handler_;
    Clock clock_;
    FrameReader reader_;
    std::string payload_;
    TimePoint lastReceive_;
    bool idle_ = true;
    bool* destroyed_ = nullptr;  // set by the destructor while a loop runs
};

}  // namespace protocol
