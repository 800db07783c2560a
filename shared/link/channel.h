#pragma once
// One conversation's stream between the lobby and a board program: a connected
// Unix-domain stream socket that carries the link messages in order, watched by
// the Qt event loop. Internal to the link.
//
// A message is what the window message carried: a code, a 16-bit sequence
// number and a 32-bit second parameter, plus, for code 1, the topic (what the
// global atom held). A message sent synchronously asks for a reply and the
// sender waits, without running an event loop, until the receiver has handled
// it. While one side waits, messages from the other side are kept in order and
// handled after the wait; a synchronous message met during a wait is answered
// at once, so that two sides sending to each other at the same moment never
// block each other. Before such an early answer, every payload announced ahead
// of it is secured (copied out of its section), because the answer lets the
// peer release what it has sent.
#include <QByteArray>
#include <QObject>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

class QSocketNotifier;

namespace boardlink::detail {

// The link's codes.
enum Code : std::uint16_t {
    kIntroduce = 0,      // lobby to board: the lobby's window
    kTopic = 1,          // lobby to board: the topic; the conversation is open
    kPayload = 2,        // a payload is ready in its section
    kGoingAway = 4,      // the sender's side is going away
    kReceived = 5,       // the payload with this number has been read
    kCloseRequest = 44,  // lobby to board: close the main window
};

struct Message {
    std::uint16_t code = 0;
    std::uint16_t number = 0;  // the sequence number (the high 16 bits of the first parameter)
    std::uint32_t param = 0;   // the second parameter
    std::string text;          // code 1: the topic; at most kMaxMessageText bytes
    bool wantsReply = false;   // sent synchronously
    bool isReply = false;      // "handled", the answer to a synchronous message
    std::uint16_t tag = 0;     // pairs a reply with its request
    bool answered = false;     // (receiver only) already answered during a wait
    // (receiver only) what onSecure took out of the payload's section
    bool secured = false;
    bool securedOk = false;
    QByteArray securedData;
};

constexpr std::size_t kMessageHeaderSize = 12;
constexpr std::size_t kMaxMessageText = 255;

std::string encodeMessage(const Message& message);

enum class DecodeStatus : std::uint8_t { Message, NeedMore };
// Takes one message off the front of `bytes` (advancing `offset`).
DecodeStatus decodeMessage(std::string_view bytes, std::size_t& offset, Message& message);

class Channel : public QObject {
    Q_OBJECT
public:
    // Takes over a connected, non-blocking stream socket.
    explicit Channel(int fd, QObject* parent = nullptr);
    ~Channel() override;

    pid_t peerPid() const { return peerPid_; }
    uid_t peerUid() const { return peerUid_; }

    // Queued: written in order, at once when the socket takes it.
    void post(Message message);

    enum class SyncResult : std::uint8_t { Handled, Gone, TimedOut };
    // Synchronous: returns once the peer has handled the message, the peer has
    // gone, or the deadline has passed.
    SyncResult send(Message message, std::chrono::steady_clock::time_point deadline);

    // Whether the other end has closed its side (its process may have died);
    // messages it sent before may still be waiting to be handled.
    bool peerGone();
    bool isClosed() const { return fd_ < 0; }
    // Stops watching and closes the socket. No more callbacks.
    void close();

    // Called for every message in order. The handler may close the channel or
    // schedule its deletion.
    std::function<void(const Message&)> onMessage;
    // Called during a wait for each message still waiting to be handled, before
    // a synchronous message from the peer is answered early: takes a payload out
    // of its section into `secured...`.
    std::function<void(Message&)> onSecure;
    // Called once, after every earlier message was handled, when the peer has
    // closed its side or the stream broke; the channel is closed by then.
    std::function<void()> onEnd;

private:
    void readAvailable();
    void takeMessages();
    void processQueue();
    void flush();
    void scheduleProcessing();
    void reply(const Message& request);
    void answerEarly();

    int fd_;
    pid_t peerPid_ = 0;
    uid_t peerUid_ = static_cast<uid_t>(-1);
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;
    std::string in_;
    std::size_t inOffset_ = 0;
    std::string out_;
    std::deque<Message> queue_;
    std::vector<Message> owed_;  // synchronous messages being handled, not yet answered
    bool eof_ = false;
    bool endReported_ = false;
    bool waiting_ = false;
    std::uint16_t waitTag_ = 0;
    bool replied_ = false;
    std::uint16_t nextTag_ = 0;
    bool processingScheduled_ = false;
};

// Reads the peer's credentials of a connected Unix-domain socket.
bool peerCredentials(int fd, pid_t& pid, uid_t& uid);

}  // namespace boardlink::detail
