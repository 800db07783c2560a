/*
 * Carries payloads between the lobby process and its board processes over one Unix stream socket
 * per conversation; each payload's bytes go into a named section, and only a numbered notice
 * travels on the socket. The board creates a listening endpoint in the private link folder, and
 * the lobby waits for it, checks the peer's credentials and sends its introduction and topic
 * synchronously. Each side numbers its payloads with a 16-bit counter and keeps each section name
 * in a waiting set until the peer acknowledges that number. Both sides build section names from
 * the board's process id, with a lobby or board part that tells the two directions apart.
 */
#include "shared/link/hdde.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include "shared/link/channel.h"
#include "shared/link/names.h"
#include "shared/link/section.h"

namespace boardlink {

using namespace detail;
using Clock = std::chrono::steady_clock;

namespace {

// How long a synchronous going-away or close request may hold its sender.
constexpr auto kSyncWait = std::chrono::seconds(5);
// The longest topic the board takes from the lobby (what an atom's name gives).
constexpr std::size_t kMaxAtomName = 99;

bool fillAddress(sockaddr_un& address, const std::string& path) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The path and its closing NUL must fit, so a path of sizeof sun_path bytes or more is
    // refused.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// A connected socket to the endpoint at `path`, or -1 (errno says why).
int connectTo(const std::string& path) {
    sockaddr_un address;
    if (!fillAddress(address, path)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // errno is saved because close may overwrite it, and callers read errno after a -1.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    setNonBlocking(fd);
    return fd;
}

// Waits until the board program `pid` has its endpoint and connects to it.
// Returns -1 when the process ends first, the deadline passes, or the endpoint
// belongs to another process or user.
int waitForEndpoint(const std::string& folder, pid_t pid, Clock::time_point deadline) {
    const std::string path = endpointPath(folder, pid);
    // Watch the folder before the first look, so that an endpoint appearing in
    // between is not missed.
    int inotifyFd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotifyFd >= 0 && ::inotify_add_watch(inotifyFd, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
        ::close(inotifyFd);
        inotifyFd = -1;
    }
    // A pidfd becomes readable when the process ends, so poll below can wake on the board's death.
    const int processFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    auto closeAll = [&] {
        if (inotifyFd >= 0) ::close(inotifyFd);
        if (processFd >= 0) ::close(processFd);
    };
    // ESRCH means the process had already ended. Any other pidfd failure leaves processFd at -1,
    // which poll ignores, and the wait then rests on the deadline alone.
    if (processFd < 0 && errno == ESRCH) {
        closeAll();
        return -1;
    }
    for (;;) {
        const int fd = connectTo(path);
        if (fd >= 0) {
            pid_t peerPid = 0;
            uid_t peerUid = 0;
            // The endpoint counts only when the peer is the expected pid running as this user; a
            // wrong peer ends the wait at once instead of retrying.
            const bool ours = peerCredentials(fd, peerPid, peerUid) && peerPid == pid && peerUid == ::geteuid();
            closeAll();
            if (ours) return fd;
            ::close(fd);
            return -1;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd waits[2] = {{inotifyFd, POLLIN, 0}, {processFd, POLLIN, 0}};
        // Without a folder watch, look again every few milliseconds.
        const int timeout = static_cast<int>(std::min<long long>(left, inotifyFd >= 0 ? 60000 : 5));
        const int n = ::poll(waits, 2, timeout);
        if (n < 0 && errno != EINTR) break;
        if (waits[1].revents & POLLIN) break;  // the process has ended
        if (waits[0].revents & POLLIN) {
            // The events are only a wake-up, so they are drained and discarded; the next connect
            // decides.
            char events[4096];
            while (::read(inotifyFd, events, sizeof events) > 0) {
            }
        }
    }
    closeAll();
    return -1;
}

Message makeMessage(std::uint16_t code, std::uint16_t number, std::uint32_t param) {
    Message m;
    m.code = code;
    m.number = number;
    m.param = param;
    return m;
}

// The process id serves as this side's window value, and the peer compares it with the credentials
// it read from the socket.
std::uint32_t ownWindow() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace

// ==================================================================== lobby side

struct THDDEServer::Conversation {
    QString topic;
    std::string topicBytes;
    pid_t boardPid = 0;
    QString programPath;
    // The number of the last payload sent; each send increments it first, wrapping at 65535.
    std::uint16_t counter = 0;
    // Together with receivedAny, this tells release where the board's unacknowledged sections may
    // start.
    std::uint16_t lastReceived = 0;
    bool receivedAny = false;
    std::set<std::string> waiting;  // sections sent and not yet acknowledged
    // QPointer reads as null once the Channel is deleted.
    QPointer<Channel> channel;
};

THDDEServer::THDDEServer(QObject* parent) : QObject(parent) {
    folder_ = linkFolder();
    // With no folder, prefix_ stays empty, and Launch and Introduce refuse to start.
    if (!folder_.empty()) prefix_ = sectionPrefix(folder_);
}

THDDEServer::~THDDEServer() {
    // release emits nothing, so no slot sees a signal during destruction.
    for (auto& [topic, c] : conversations_) release(*c);
    conversations_.clear();
}

THDDEServer::Conversation* THDDEServer::find(const QString& topic) const {
    const auto it = conversations_.find(topic);
    return it == conversations_.end() ? nullptr : it->second.get();
}

bool THDDEServer::hasTopic(const QString& topic) const { return find(topic) != nullptr; }

QStringList THDDEServer::topics() const {
    QStringList list;
    for (const auto& [topic, c] : conversations_) list << topic;
    return list;
}

qint64 THDDEServer::boardProcessId(const QString& topic) const {
    const Conversation* c = find(topic);
    return c ? c->boardPid : 0;
}

std::uint16_t THDDEServer::sendCounter(const QString& topic) const {
    const Conversation* c = find(topic);
    return c ? c->counter : 0;
}

void THDDEServer::setSendCounter(const QString& topic, std::uint16_t n) {
    if (Conversation* c = find(topic)) c->counter = n;
}

std::uint16_t THDDEServer::lastReceivedNumber(const QString& topic) const {
    const Conversation* c = find(topic);
    return c ? c->lastReceived : 0;
}

bool THDDEServer::Launch(const QString& programPath, const QString& topic) {
    // The deadline is taken before the process starts, so starting and waiting share the one 20 s
    // budget.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(20);
    if (!validTopic(topic.toStdString()) || folder_.empty()) return false;
    if (!QFileInfo(programPath).isFile()) return false;
    if (Conversation* old = find(topic); old && old->channel && !old->channel->peerGone()) return false;
    qint64 pid = 0;
    if (!QProcess::startDetached(programPath, {topic}, QString(), &pid) || pid <= 0) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The time left is clamped at 0. A budget already spent still lets Introduce try one connect.
    if (!Introduce(pid, topic, static_cast<int>(std::max<long long>(left, 0)))) return false;
    // Introduce has recorded the conversation, so the entry exists here.
    conversations_[topic]->programPath = programPath.left(255);
    return true;
}

bool THDDEServer::Introduce(qint64 pid, const QString& topic, int timeoutMs) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::string topicBytes = topic.toStdString();
    // The folder is looked at again: it must still be ours and private.
    if (!validTopic(topicBytes) || folder_.empty() || linkFolder() != folder_ || pid <= 0) return false;
    if (Conversation* old = find(topic)) {
        if (old->channel && !old->channel->peerGone()) return false;
        // The old conversation is ended and reported first, so the new one can then take its
        // topic.
        finish(conversations_[topic]);  // its board has gone: report it before the new one starts
    }
    const int fd = waitForEndpoint(folder_, static_cast<pid_t>(pid), deadline);
    if (fd < 0) return false;
    // The channel is a child of this object, so it goes away with the server even if it is never
    // released.
    auto* channel = new Channel(fd, this);
    Message topicMessage = makeMessage(kTopic, 0, 0);
    topicMessage.text = topicBytes;
    // Introduction, carrying the lobby's pid, and topic are sent in that order and must both be
    // handled before the deadline; otherwise no conversation is recorded.
    if (channel->send(makeMessage(kIntroduce, 0, ownWindow()), deadline) != Channel::SyncResult::Handled ||
        channel->send(topicMessage, deadline) != Channel::SyncResult::Handled) {
        channel->close();
        channel->deleteLater();
        return false;
    }
    auto c = std::make_shared<Conversation>();
    c->topic = topic;
    c->topicBytes = topicBytes;
    c->boardPid = static_cast<pid_t>(pid);
    // The first payload number is therefore between 1 and 100. For example, counter 37 makes the
    // first payload 38.
    c->counter = static_cast<std::uint16_t>(QRandomGenerator::global()->bounded(100));
    c->channel = channel;
    // The callbacks hold only weak references, so a finished or replaced conversation's channel
    // reaches nothing.
    const std::weak_ptr<Conversation> weak = c;
    channel->onMessage = [this, weak](const Message& m) {
        if (auto conversation = weak.lock()) handle(conversation, m);
    };
    channel->onSecure = [this, weak](Message& m) {
        if (auto conversation = weak.lock()) secure(*conversation, m);
    };
    channel->onEnd = [this, weak] {
        if (auto conversation = weak.lock()) finish(conversation);
    };
    conversations_[topic] = std::move(c);
    return true;
}

void THDDEServer::SendToTopic(const QString& topic, const QByteArray& payload) {
    Conversation* c = find(topic);
    if (!c) return;
    if (!c->channel || c->channel->peerGone()) {
        emit OnDisconnect(topic, -1);
        return;
    }
    if (static_cast<std::size_t>(payload.size()) > kMaxPayload) {
        qWarning("link: a payload of %lld bytes for %s is too long to send", static_cast<long long>(payload.size()),
                 c->topicBytes.c_str());
        return;
    }
    // The section name carries the board's pid, the topic and the number, so the board can derive
    // it from the notice alone.
    const std::uint16_t number = ++c->counter;
    const std::string name = sectionName(prefix_, c->boardPid, lobbySectionPart(c->topicBytes, number));
    // The section is written before the notice is posted, so the board never sees a number without
    // its section.
    if (!writeSection(name, std::string_view(payload.constData(), static_cast<std::size_t>(payload.size())))) {
        qWarning("link: no section for a payload to %s", c->topicBytes.c_str());
        return;
    }
    // The name stays waiting until the board acknowledges it, or until release removes it.
    c->waiting.insert(name);
    // The notice carries the number and the payload size.
    c->channel->post(makeMessage(kPayload, number, static_cast<std::uint32_t>(payload.size())));
}

void THDDEServer::CloseTopic(const QString& topic) {
    Conversation* c = find(topic);
    if (!c || !c->channel) return;
    // The result is ignored; the wait is bounded by kSyncWait.
    c->channel->send(makeMessage(kCloseRequest, 0, 0), Clock::now() + kSyncWait);
}

void THDDEServer::closeAll() {
    // Channels are collected first, so the loop does not iterate conversations_ while each
    // synchronous send waits. A channel deleted meanwhile reads as null and is skipped.
    std::vector<QPointer<Channel>> channels;
    for (const auto& [topic, c] : conversations_) channels.push_back(c->channel);
    for (const QPointer<Channel>& channel : channels)
        if (channel) channel->send(makeMessage(kGoingAway, 0, ownWindow()), Clock::now() + kSyncWait);
}

void THDDEServer::handle(const std::shared_ptr<Conversation>& c, const Message& m) {
    // Every message must name the board this conversation belongs to.
    switch (m.code) {
    case kPayload: {
        Message secured = m;
        // secure may already have run through the channel's onSecure. If not, it runs here once.
        if (!secured.secured) secure(*c, secured);
        if (!secured.securedOk) return;  // dropped, not acknowledged
        c->lastReceived = m.number;
        c->receivedAny = true;
        // A slot of OnRecv may delete the server; the guard stops any use of this or c afterwards.
        const QPointer<THDDEServer> self(this);
        emit OnRecv(c->topic, secured.securedData);
        if (!self) return;
        // The acknowledgement is posted only after OnRecv returns and carries the payload's
        // number.
        if (c->channel) c->channel->post(makeMessage(kReceived, m.number, 0));
        return;
    }
    case kReceived: {
        if (m.param != static_cast<std::uint32_t>(c->boardPid)) return;
        const std::string name = sectionName(prefix_, c->boardPid, lobbySectionPart(c->topicBytes, m.number));
        // Only a name still waiting is removed, so a duplicate or unknown acknowledgement removes
        // nothing.
        if (c->waiting.erase(name) > 0) removeSection(name);
        return;
    }
    case kGoingAway:
        if (m.param != static_cast<std::uint32_t>(c->boardPid)) return;
        finish(c);
        return;
    default:
        return;  // codes the lobby does not take are ignored
    }
}

void THDDEServer::secure(const Conversation& c, Message& m) const {
    // Marking it secured even when nothing is taken keeps handle from running this a second time.
    m.secured = true;
    // Only a payload whose param names this conversation's board opens a section.
    if (m.code != kPayload || m.param != static_cast<std::uint32_t>(c.boardPid)) return;
    SectionRead read = takeSection(sectionName(prefix_, c.boardPid, boardSectionPart(c.topicBytes, m.number)),
                                   std::nullopt);
    m.securedOk = read.problem == SectionProblem::None;
    m.securedData = std::move(read.data);
}

// c is taken by value, so the conversation outlives its removal from the map below.
void THDDEServer::finish(std::shared_ptr<Conversation> c) {
    // Only this conversation: a newer one may hold the topic by now.
    const auto it = conversations_.find(c->topic);
    // A stale callback for a conversation already replaced under the same topic leaves the map
    // untouched.
    if (it == conversations_.end() || it->second != c) return;
    conversations_.erase(it);
    release(*c);
    // The topic is erased before the signal, so hasTopic is already false in a slot.
    emit OnDisconnect(c->topic, 0);
}

void THDDEServer::release(Conversation& c) {
    for (const std::string& name : c.waiting) removeSection(name);
    c.waiting.clear();
    // A board that died between creating a section and announcing it leaves
    // that section behind: it carries the number after the last one received.
    for (std::uint32_t k = c.receivedAny ? c.lastReceived + 1u : 1u, n = 0; n < 65536; ++k, ++n)
        if (!removeSection(sectionName(prefix_, c.boardPid, boardSectionPart(c.topicBytes, static_cast<std::uint16_t>(k)))))
            break;
    if (c.channel) {
        // The callbacks are cleared before close, so nothing reaches this server through this
        // channel afterwards.
        c.channel->onMessage = nullptr;
        c.channel->onSecure = nullptr;
        c.channel->onEnd = nullptr;
        c.channel->close();
        c.channel->deleteLater();
    }
}

// ==================================================================== board side

THDDEClient::THDDEClient(QObject* parent) : QObject(parent) {
    folder_ = linkFolder();
    if (folder_.empty()) {
        qWarning("link: no private folder for the link endpoint");
        return;
    }
    prefix_ = sectionPrefix(folder_);
    const pid_t pid = ::getpid();
    const std::string temp = endpointTempPath(folder_, pid);
    const std::string path = endpointPath(folder_, pid);
    sockaddr_un address;
    if (!fillAddress(address, temp)) return;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    ::unlink(temp.c_str());
    // Bound and listening under a temporary name, then renamed: the endpoint
    // appears only when it can take a connection.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0 ||
        ::rename(temp.c_str(), path.c_str()) != 0) {
        qWarning("link: cannot create the endpoint %s: %s", path.c_str(), std::strerror(errno));
        ::unlink(temp.c_str());
        ::close(fd);
        return;
    }
    listenFd_ = fd;
    endpoint_ = path;
    // Each pending connection wakes the notifier, which accepts it on the event loop.
    auto* notifier = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, this);
    QObject::connect(notifier, &QSocketNotifier::activated, this, [this] { acceptConnection(); });
}

THDDEClient::~THDDEClient() {
    if (channel_) {
        if (!channel_->isClosed() && lobbyWindow_ != 0)
            channel_->send(makeMessage(kGoingAway, 0, ownWindow()), Clock::now() + kSyncWait);
        channel_->onMessage = nullptr;
        channel_->onSecure = nullptr;
        channel_->onEnd = nullptr;
        // The channel is not deleted here; as a child of this object, it is destroyed with it.
        channel_->close();
    }
    releaseSections();
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        ::unlink(endpoint_.c_str());
    }
}

bool THDDEClient::lobbyAlive() const { return lobbyWindow_ != 0 && channel_ && !channel_->peerGone(); }

void THDDEClient::acceptConnection() {
    for (;;) {
        // The listening socket is non-blocking, so the loop accepts every pending connection and
        // stops when accept4 fails.
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        pid_t pid = 0;
        uid_t uid = 0;
        // Only a process of this user may talk to the board, and only one at a time.
        if (!peerCredentials(fd, pid, uid) || uid != ::geteuid() || (channel_ && !channel_->isClosed())) {
            ::close(fd);
            continue;
        }
        // A closed earlier channel is deleted later, and all per-lobby state restarts for the new
        // lobby.
        if (channel_) channel_->deleteLater();
        lobbyWindow_ = 0;
        connect_ = false;
        goneReported_ = false;
        counter_ = 0;
        lastReceived_ = 0;
        receivedAny_ = false;
        channel_ = new Channel(fd, this);
        channel_->onMessage = [this](const Message& m) { handle(m); };
        channel_->onSecure = [this](Message& m) { secure(m); };
        channel_->onEnd = [this] { lobbyGone(); };
    }
}

void THDDEClient::handle(const Message& m) {
    switch (m.code) {
    case kIntroduce:
        // The lobby sends its own pid, so it must match the peer's credentials on this socket.
        if (m.param != static_cast<std::uint32_t>(channel_->peerPid())) return;
        lobbyWindow_ = m.param;
        // OnAccept fires when the second of introduction and topic arrives, whichever order they
        // come in.
        if (!topic_.isEmpty()) emit OnAccept();
        return;
    case kTopic:
        // A topic is refused when it is too long or not a valid topic, so topic_ and connect_ stay
        // as they were.
        if (m.text.size() > kMaxAtomName || !validTopic(m.text)) return;
        topic_ = QString::fromLatin1(m.text);
        connect_ = true;
        if (lobbyWindow_ != 0) emit OnAccept();
        return;
    case kPayload: {
        Message secured = m;
        if (!secured.secured) secure(secured);
        if (!secured.securedOk) return;  // dropped, not acknowledged
        lastReceived_ = m.number;
        receivedAny_ = true;
        const QPointer<THDDEClient> self(this);
        emit OnRecv(secured.securedData);
        if (!self) return;
        if (channel_) channel_->post(makeMessage(kReceived, m.number, ownWindow()));
        return;
    }
    case kReceived: {
        // The board's own sections carry its pid and the board part, matching the names
        // SendToLobby gave them.
        const std::string name = sectionName(prefix_, ::getpid(), boardSectionPart(topic_.toStdString(), m.number));
        if (waiting_.erase(name) > 0) {
            removeSection(name);
            // delivered is emitted only when this acknowledgement empties the waiting set.
            if (waiting_.empty()) emit delivered();
        }
        return;
    }
    case kGoingAway:
        connect_ = false;
        // goneReported_ stops lobbyGone from reporting the same departure again when the socket
        // then closes.
        if (!goneReported_) {
            goneReported_ = true;
            emit OnDisconnect();
        }
        return;
    case kCloseRequest:
        // The signal is emitted inside the lobby's synchronous close request.
        emit closeRequested();
        return;
    default:
        return;  // unknown codes are ignored
    }
}

void THDDEClient::secure(Message& m) const {
    m.secured = true;
    if (m.code != kPayload || topic_.isEmpty()) return;
    SectionRead read =
        takeSection(sectionName(prefix_, ::getpid(), lobbySectionPart(topic_.toStdString(), m.number)), m.param);
    m.securedOk = read.problem == SectionProblem::None;
    m.securedData = std::move(read.data);
}

void THDDEClient::lobbyGone() {
    connect_ = false;
    releaseSections();
    // A lobby that died between creating a section and announcing it leaves it
    // behind, numbered after the last one received (or, before any, 1 to 100).
    const std::string topic = topic_.toStdString();
    if (!topic.empty()) {
        if (receivedAny_) {
            // This is the same consecutive sweep as on the lobby side, starting after the last
            // number received.
            for (std::uint32_t k = lastReceived_ + 1u, n = 0; n < 65536; ++k, ++n)
                if (!removeSection(sectionName(prefix_, ::getpid(), lobbySectionPart(topic, static_cast<std::uint16_t>(k)))))
                    break;
        } else {
            // The lobby's counter starts between 0 and 99, so its first payload is numbered 1 to
            // 100. Every candidate is removed, because none has been received yet.
            for (std::uint16_t k = 1; k <= 100; ++k) removeSection(sectionName(prefix_, ::getpid(), lobbySectionPart(topic, k)));
        }
    }
    if (!goneReported_) {
        goneReported_ = true;
        emit OnDisconnect();
    }
}

void THDDEClient::releaseSections() {
    for (const std::string& name : waiting_) removeSection(name);
    waiting_.clear();
}

void THDDEClient::SendToLobby(const QByteArray& payload) {
    // Nothing is sent until the introduction and the topic have both arrived on an open channel.
    if (!channel_ || channel_->isClosed() || lobbyWindow_ == 0 || topic_.isEmpty()) return;
    if (static_cast<std::size_t>(payload.size()) > kMaxPayload) {
        qWarning("link: a payload of %lld bytes is too long to send", static_cast<long long>(payload.size()));
        return;
    }
    const std::uint16_t number = ++counter_;
    const std::string name = sectionName(prefix_, ::getpid(), boardSectionPart(topic_.toStdString(), number));
    if (!writeSection(name, std::string_view(payload.constData(), static_cast<std::size_t>(payload.size())))) {
        qWarning("link: no section for a payload to the lobby");
        return;
    }
    waiting_.insert(name);
    // The notice carries this process's pid, which the lobby checks against the board pid before
    // taking the section.
    channel_->post(makeMessage(kPayload, number, ownWindow()));
}

}  // namespace boardlink
