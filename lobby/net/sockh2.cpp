/*
 * Implements the TCP transport over a socket that the network module creates. TServerToClientH
 * owns the socket and a state machine (Idle, Resolving, Connecting, Connected, then Failed or
 * Closed). Sends are appended to a queue and flushed from the event loop within a 64 KiB window,
 * and reads are drained to OnRead in chunks. Failures and the peer's close raise OnClose, while
 * Close ends silently. TClientH adds the connect side: it parses the port, takes a dotted IPv4
 * host as it stands or looks the name up without blocking, then creates and connects the socket.
 */
#include "lobby/net/sockh2.h"

#include <QTimer>

#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>

namespace net {

namespace {
// Bytes handed to the socket ahead of the network at most; the rest of the queue
// waits for the socket to report progress, like a send the network took in part.
constexpr qint64 kSendWindow = 64 * 1024;
// How long a gracefully closed socket may take to hand over its last bytes once
// its owner is gone.
constexpr int kLingerMs = 10'000;
}  // namespace

// --- TServerToClientH --------------------------------------------------------------

TServerToClientH::TServerToClientH(QObject* parent) : QObject(parent) {}

TServerToClientH::~TServerToClientH() {
    // Nothing to release when no attempt got as far as creating a socket.
    if (socket_ == nullptr) return;
    // The socket may be in the middle of emitting the signal whose handler frees
    // this object, so it is never deleted here, only detached and deleted later.
    socket_->disconnect(this);
    // Taken out of this object's children so it survives the object instead of being deleted with
    // it.
    socket_->setParent(nullptr);
    // A socket exists only when the module was loaded.
    const module::Api& net = *module::api();
    // Closed with the socket still connected means Close began a graceful shutdown; any other case
    // is aborted at once.
    if (state_ == State::Closed && !net.unconnected(socket_)) {
        // Closed gracefully: let it finish sending what it holds.
        connect(socket_, SIGNAL(disconnected()), socket_, SLOT(deleteLater()));
        // Caps the linger: a peer that never finishes the shutdown still gets the socket freed
        // after 10 s.
        QTimer::singleShot(kLingerMs, socket_, &QObject::deleteLater);
    } else {
        net.abort(socket_);
        socket_->deleteLater();
    }
}

void TServerToClientH::attachSocket(QIODevice* socket) {
    socket_ = socket;
    socket_->setParent(this);
    connect(socket_, SIGNAL(connected()), this, SLOT(onConnected()));
    connect(socket_, &QIODevice::readyRead, this, &TServerToClientH::onReadyRead);
    connect(socket_, SIGNAL(disconnected()), this, SLOT(onDisconnected()));
    connect(socket_, SIGNAL(errorOccurred(QAbstractSocket::SocketError)), this, SLOT(onError()));
    // bytesWritten re-enters flush, which keeps the send window moving as the socket hands bytes
    // to the network.
    connect(socket_, &QIODevice::bytesWritten, this, &TServerToClientH::flush);
}

void TServerToClientH::raise(const Event& event) {
    // A copy, because the owner may free this object (and the original) inside.
    Event copy = event;
    if (copy) copy(this);
}

void TServerToClientH::Send(const char* bytes, qint64 count) {
    if (state_ == State::Failed || state_ == State::Closed) return;  // nothing would ever send them
    if (count > 0) sendQueue_.append(bytes, static_cast<std::size_t>(count));
    // Scheduled even before the connection; flush then finds the state not Connected and leaves
    // the queue for onConnected.
    scheduleFlush();
}

void TServerToClientH::SendStream(std::string_view bytes) {
    Send(bytes.data(), static_cast<qint64>(bytes.size()));
}

void TServerToClientH::scheduleFlush() {
    // One flush pending at a time, so several sends in one handler share a single write.
    if (flushScheduled_) return;
    flushScheduled_ = true;
    // Runs after the current handler returns. The flag is cleared first so that a send made during
    // flush, for example from OnWriteDone, schedules another.
    QMetaObject::invokeMethod(this, [this] {
        flushScheduled_ = false;
        flush();
    }, Qt::QueuedConnection);
}

void TServerToClientH::flush() {
    if (state_ != State::Connected || sendQueue_.empty()) return;
    // bytesToWrite is what the socket still buffers. With 60 KiB buffered, room is 4096 bytes, so
    // at most 4096 bytes of the queue are written now.
    qint64 room = kSendWindow - socket_->bytesToWrite();
    if (room <= 0) return;  // bytesWritten brings us back
    qint64 n = std::min<qint64>(room, static_cast<qint64>(sendQueue_.size()));
    qint64 written = socket_->write(sendQueue_.data(), n);
    if (written < 0) {
        fail(kStatusWriteError);
        return;
    }
    // Only the accepted bytes are erased, so any rest stays at the front of the queue in order.
    sendQueue_.erase(0, static_cast<std::size_t>(written));
    // Raised only when this flush empties the queue, and last, because the handler may free the
    // object.
    if (sendQueue_.empty()) raise(OnWriteDone);
}

int TServerToClientH::Close() {
    // A second Close, a Close after failure, or a Close before any socket returns -1.
    if (socket_ == nullptr || (state_ != State::Connecting && state_ != State::Connected)) return -1;
    // Pending bytes go to the socket in one write, outside the send window, so the graceful
    // shutdown carries them. While still Connecting they are dropped.
    if (state_ == State::Connected && !sendQueue_.empty())
        socket_->write(sendQueue_.data(), static_cast<qint64>(sendQueue_.size()));
    sendQueue_.clear();
    // Signals are cut before the shutdown, so no disconnected() or error reaches the slots and no
    // event follows.
    socket_->disconnect(this);
    state_ = State::Closed;
    module::api()->disconnectFromHost(socket_);
    return 0;
}

qintptr TServerToClientH::Handle() const { return socket_ ? module::api()->descriptor(socket_) : -1; }

void TServerToClientH::fail(const char* status) {
    sendQueue_.clear();
    // The frame layer is emptied too, so a failed connection keeps no partial frame.
    frames_.clear();
    statusText_ = QString::fromLatin1(status);
    state_ = State::Failed;
    if (socket_) {
        socket_->disconnect(this);
        // Signals were cut just before, so the abort cannot re-enter this object's slots.
        module::api()->abort(socket_);
    }
    raise(OnClose);
}

void TServerToClientH::onConnected() {
    // Ignores a late connected() after a failure or Close.
    if (state_ != State::Connecting) return;
    state_ = State::Connected;
    // Bytes queued while Idle, Resolving or Connecting start moving now; sends made inside
    // OnConnect join the same scheduled flush.
    if (!sendQueue_.empty()) scheduleFlush();
    raise(OnConnect);
}

bool TServerToClientH::drain() {
    // Detects that OnRead deleted this object; after that no member may be touched.
    QPointer<TServerToClientH> self(this);
    char chunk[kReadChunkSize];
    while (socket_->bytesAvailable() > 0) {
        // At most 1025 bytes per read, so for example 3000 available bytes reach OnRead as 1025,
        // 1025 and 950.
        qint64 n = socket_->read(chunk, kReadChunkSize);
        if (n < 0) {
            fail(kStatusReadError);
            return false;
        }
        if (n == 0) break;
        // Copied because the handler may free the object and with it OnRead.
        ReadEvent onRead = OnRead;
        if (onRead) onRead(this, chunk, static_cast<int>(n));
        // The self check comes first, so state_ is only read on a live object. False tells
        // onDisconnected not to go on.
        if (!self || state_ != State::Connected) return false;  // freed, failed or closed meanwhile
    }
    return true;
}

void TServerToClientH::onReadyRead() {
    if (state_ != State::Connected) return;
    drain();
}

void TServerToClientH::onDisconnected() {
    // A disconnect before connected() means the attempt itself failed.
    if (state_ == State::Connecting) {
        fail(kStatusError);
        return;
    }
    // Failed or Closed: the end was already handled.
    if (state_ != State::Connected) return;
    // Everything the peer sent before closing is delivered first.
    if (!drain()) return;
    // Cut before raising, so no later socket signal reaches a closed or freed object.
    socket_->disconnect(this);
    state_ = State::Closed;
    statusText_ = QString::fromLatin1(kStatusNoError);
    raise(OnClose);
}

void TServerToClientH::onError() {
    if (state_ != State::Connecting && state_ != State::Connected) return;
    // The orderly close by the peer is reported by disconnected().
    if (state_ == State::Connected && module::api()->remoteClosed(socket_)) return;
    fail(kStatusError);
}

// --- TClientH ----------------------------------------------------------------------

TClientH::TClientH(QObject* parent) : TServerToClientH(parent) {}

TClientH::~TClientH() {
    // A lookup still pending is aborted together with the object.
    if (lookupId_ != -1) module::api()->abortLookup(lookupId_);
}

quint16 TClientH::portFromText(const QString& text) {
    if (text.isEmpty()) return 0;
    // Only an ASCII digit starts a number. "7000" gives 7000, while "65536" and "70a" give 0. Any
    // other first character, including a non-ASCII digit, is looked up as a service name.
    if (text.front().isDigit() && text.front().unicode() < 0x80) {
        bool ok = false;
        uint v = text.toUInt(&ok, 10);
        return ok && v <= 0xFFFF ? static_cast<quint16>(v) : 0;
    }
    QByteArray name = text.toLatin1();
    const servent* service = getservbyname(name.constData(), nullptr);
    // getservbyname gives the port in network byte order, so ntohs turns the http entry into 80. A
    // null protocol matches any.
    return service ? ntohs(static_cast<std::uint16_t>(service->s_port)) : 0;
}

bool TClientH::Connect() {
    if (state() != State::Idle) return false;
    port_ = portFromText(portText);
    const module::Api* net = module::api();
    if (net == nullptr) {
        setState(State::Resolving);
        // Posted rather than raised, so this failure is never reported inside Connect.
        QMetaObject::invokeMethod(this, [this] { failWithoutModule(); }, Qt::QueuedConnection);
        return true;
    }
    // A dotted IPv4 text skips the lookup, and the text itself becomes the host name.
    if (module::Address dotted = net->ipv4Address(hostText)) {
        hostName_ = hostText;
        startConnect(std::move(dotted));
        return true;
    }
    setState(State::Resolving);
    // An empty name fails from the event loop with the lookup status, like a name that does not
    // resolve.
    if (hostText.isEmpty()) {
        QMetaObject::invokeMethod(this, [this] { failResolution(); }, Qt::QueuedConnection);
        return true;
    }
    lookupId_ = net->lookupHost(hostText, this, [this](module::Address address, const QString& hostName) {
        lookupId_ = -1;
        // A Close during Resolving moves the state on, so a result arriving later is ignored.
        if (state() != State::Resolving) return;
        if (!address) {
            failResolution();
            return;
        }
        hostName_ = hostName;
        startConnect(std::move(address));
    });
    return true;
}

void TClientH::failWithoutModule() {
    // A Close made before this runs leaves Resolving and so silences the failure.
    if (state() != State::Resolving) return;
    statusText_ = QString::fromLatin1(kStatusError);
    setState(State::Failed);
    raise(OnClose);
}

void TClientH::failResolution() {
    if (state() != State::Resolving) return;
    statusText_ = QString::fromLatin1(kStatusHostError);
    setState(State::Failed);
    raise(OnClose);
}

void TClientH::startConnect(module::Address address) {
    // Kept so address() can return the module's QHostAddress after the connect.
    address_ = std::move(address);
    const module::Api& net = *module::api();
    attachSocket(net.createSocket(this));
    setState(State::Connecting);
    // attachSocket has already wired the slots, so the socket's connect result reaches them.
    net.connectToHost(socket_, address_, port_);
}

int TClientH::Close() {
    // Before a socket exists, the attempt is ended by aborting the lookup. It returns -1 because
    // there is no socket, and the posted failures then find the state no longer Resolving and stay
    // silent.
    if (state() == State::Resolving) {
        if (lookupId_ != -1) module::api()->abortLookup(lookupId_);
        lookupId_ = -1;
        setState(State::Closed);
        return -1;
    }
    return TServerToClientH::Close();
}

}  // namespace net
