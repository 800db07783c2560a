#pragma once
// Both ends of the local link between the lobby and the board programs.
//
// The lobby (THDDEServer) starts one board program per game with the game's
// topic and holds one conversation per topic; each board program (THDDEClient)
// serves one conversation. Payloads are byte strings (the Shift-JIS command
// texts); each travels in a shared-memory section of its own, announced by a
// numbered notice and released when the receiver acknowledges it. Everything
// runs on the Qt event loop of the thread that owns the object; nothing here
// starts a thread or a nested event loop. The synchronous steps (introduction,
// topic, going away, close request) wait on the conversation's socket alone,
// for a bounded time.
//
// Only processes of the same user can talk: the endpoint folder is private, and
// both sides check the peer's credentials. A payload is at most 16 MiB; one that
// is longer is not sent. A board whose process has gone is noticed at once (its
// socket closes) and reported like a board that said goodbye.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace boardlink {

namespace detail {
class Channel;
struct Message;
}

// The lobby's side.
class THDDEServer : public QObject {
    Q_OBJECT
public:
    explicit THDDEServer(QObject* parent = nullptr);
    // Releases every waiting section and closes every conversation without
    // signals; each board then learns that the lobby has gone.
    ~THDDEServer() override;

    // Starts the board program with the argument list {topic} (never through a
    // shell), waits at most 20 s for its endpoint, introduces itself (codes 0
    // and 1) and records the conversation. False when the file is missing, the
    // topic is not a valid topic (see names.h: at most 64 letters, digits, "_",
    // "-", "."), the topic is already open with a living board, or no endpoint
    // answers in time (the process is then left running). An open topic whose
    // board has gone is first reported with OnDisconnect(topic, 0).
    bool Launch(const QString& programPath, const QString& topic);
    // The second half of Launch for a board program already started (by a test,
    // for instance): waits at most `timeoutMs` for the endpoint of `pid`.
    bool Introduce(qint64 pid, const QString& topic, int timeoutMs = 20000);

    // Sends one payload. An unknown topic: nothing. A board that has gone:
    // OnDisconnect(topic, -1), nothing sent, the conversation kept (its end is
    // reported with 0 as soon as the event loop sees it).
    void SendToTopic(const QString& topic, const QByteArray& payload);
    // The close request (code 44); returns once the board has taken it. An
    // unknown topic: nothing.
    void CloseTopic(const QString& topic);
    // Code 4 to every board (the lobby's window is closing). The conversations
    // stay until each board goes away or this object is destroyed.
    void closeAll();

    bool hasTopic(const QString& topic) const;
    QStringList topics() const;
    // The board program's process id (its link window); 0 for an unknown topic.
    qint64 boardProcessId(const QString& topic) const;

    // Sequence numbers, for diagnostics and tests: the number of the last
    // payload sent (the counter) and of the last one received on a topic.
    std::uint16_t sendCounter(const QString& topic) const;
    // Sets the counter; the next payload carries n + 1 (tests start near the wrap).
    void setSendCounter(const QString& topic, std::uint16_t n);
    std::uint16_t lastReceivedNumber(const QString& topic) const;

signals:
    void OnRecv(const QString& topic, const QByteArray& data);
    // noo 0: the board went away (it said so, or its process ended); the topic is
    // forgotten before the signal. noo -1: a payload could not be sent because
    // the board has gone.
    void OnDisconnect(const QString& topic, int noo);

private:
    struct Conversation;
    Conversation* find(const QString& topic) const;
    void handle(const std::shared_ptr<Conversation>& c, const detail::Message& m);
    void secure(const Conversation& c, detail::Message& m) const;
    void finish(std::shared_ptr<Conversation> c);
    void release(Conversation& c);

    std::string folder_;
    std::string prefix_;
    std::map<QString, std::shared_ptr<Conversation>> conversations_;
};

// The board program's side.
class THDDEClient : public QObject {
    Q_OBJECT
public:
    // Creates this process's endpoint (the link window) and waits for a lobby.
    explicit THDDEClient(QObject* parent = nullptr);
    // Tells the lobby that this side is going away (code 4) when it was
    // introduced, releases the waiting sections and removes the endpoint.
    ~THDDEClient() override;

    // Sends one payload to the lobby; nothing before the introduction or when
    // the payload is longer than 16 MiB.
    void SendToLobby(const QByteArray& payload);

    // True from the topic (code 1) until the lobby goes away (code 4, or its
    // process ends).
    bool connect() const { return connect_; }
    // Whether the lobby's window still exists: introduced, and its side of the
    // conversation still open.
    bool lobbyAlive() const;
    // The lobby's window (its process id); 0 until introduced.
    qint64 lobbyWindow() const { return lobbyWindow_; }
    QString topic() const { return topic_; }
    // Whether the endpoint could be created (a private folder was usable).
    bool listening() const { return listenFd_ >= 0; }
    // Payloads sent that the lobby has not acknowledged yet. A program that
    // ends waits for delivered() first, or the lobby may find their sections gone.
    bool awaitingAcknowledgement() const { return !waiting_.empty(); }

    // Sequence numbers, for diagnostics and tests (see THDDEServer).
    std::uint16_t sendCounter() const { return counter_; }
    void setSendCounter(std::uint16_t n) { counter_ = n; }
    std::uint16_t lastReceivedNumber() const { return lastReceived_; }

signals:
    void OnAccept();
    void OnRecv(const QByteArray& data);
    void OnDisconnect();
    // The lobby has acknowledged every payload sent so far.
    void delivered();
    // Code 44: the lobby asks the board program to close its main window.
    // Connect it queued, so that the lobby is not held while the window asks
    // its closing questions.
    void closeRequested();

private:
    void acceptConnection();
    void handle(const detail::Message& m);
    void secure(detail::Message& m) const;
    void lobbyGone();
    void releaseSections();

    std::string folder_;
    std::string prefix_;
    std::string endpoint_;
    int listenFd_ = -1;
    detail::Channel* channel_ = nullptr;
    qint64 lobbyWindow_ = 0;
    QString topic_;
    bool connect_ = false;
    bool goneReported_ = false;
    std::uint16_t counter_ = 0;
    std::uint16_t lastReceived_ = 0;
    bool receivedAny_ = false;
    std::set<std::string> waiting_;
};

}  // namespace boardlink
