/*
 * Opens a non-blocking listening socket with POSIX calls and watches it with a QSocketNotifier,
 * accepting up to 256 connections per wake-up and handing each on as a raw descriptor or as a
 * QTcpSocket. A spare descriptor on /dev/null is held whenever it can be. When accept fails for
 * lack of descriptors or kernel memory, shed gives the spare up, accepts and closes up to 1024
 * waiting connections, disables the notifier and starts the single-shot resume timer. When the
 * timer fires, the spare is taken again, the notifier re-enabled and the queue drained again.
 */
#include "server/listener.h"

#include <QSocketNotifier>
#include <QTcpSocket>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace club {

// Taken at construction so that the first shortage already has a descriptor to give back.
Listener::Listener(std::chrono::milliseconds pause, QObject* parent) : QObject(parent) {
    takeReserve();
    resume_.setSingleShot(true);
    resume_.setInterval(pause);
    // The reserve is retaken before accepting, so it is held again before new connections use up
    // the descriptors freed during the pause.
    connect(&resume_, &QTimer::timeout, this, [this]() {
        takeReserve();
        if (notifier_) notifier_->setEnabled(true);
        acceptAll();
    });
}

Listener::~Listener() {
    delete notifier_;
    if (fd_ >= 0) ::close(fd_);
    if (reserve_ >= 0) ::close(reserve_);
}

void Listener::takeReserve() {
    if (reserve_ < 0) reserve_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

bool Listener::listen(const QHostAddress& address, quint16 port, QString* error) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    // QHostAddress::Any becomes an IPv6 socket with V6ONLY turned off, so one socket takes both
    // families; AnyIPv4 stays a plain IPv4 socket.
    bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol || address == QHostAddress::Any;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        Q_IPV6ADDR ip = address == QHostAddress::Any ? Q_IPV6ADDR{} : address.toIPv6Address();
        std::memcpy(&a->sin6_addr, &ip, sizeof ip);
        length = sizeof(sockaddr_in6);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&storage);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        a->sin_addr.s_addr = address == QHostAddress::AnyIPv4 ? htonl(INADDR_ANY) : htonl(address.toIPv4Address());
        length = sizeof(sockaddr_in);
    }
    // Builds the error text from errno before close can change it, then closes the socket and
    // leaves fd_ at -1, so a failed listen creates no notifier and acceptAll does nothing.
    auto fail = [&](const char* what) {
        if (error) *error = QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return false;
    };
    fd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return fail("socket");
    int on = 1, off = 0;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (v6) ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);  // "any" takes IPv4 too
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&storage), length) != 0) return fail("bind");
    if (::listen(fd_, 1024) != 0) return fail("listen");
    // Reading the bound address back makes port() give the port the kernel chose when 0 was asked
    // for.
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read);
    connect(notifier_, &QSocketNotifier::activated, this, &Listener::acceptAll);
    return true;
}

void Listener::acceptAll() {
    // At most 256 accepts per wake-up keep a flood from holding the event loop; the rest stay
    // queued and the notifier fires again while the socket is still readable.
    for (int i = 0; i < 256 && fd_ >= 0; ++i) {
        int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // These errors mean descriptors or memory ran out, and an immediate retry would fail
            // the same way.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) shed();
            return;  // EAGAIN: nothing more waiting; anything else: the next round retries
        }
        // onDescriptor wins when both are set; the descriptor becomes the callee's.
        if (onDescriptor) {
            onDescriptor(fd);
            continue;
        }
        auto* socket = new QTcpSocket;
        // A descriptor Qt refuses is closed here so it does not leak.
        if (!socket->setSocketDescriptor(fd)) {
            ::close(fd);
            delete socket;
            continue;
        }
        // With no handler the socket is deleted, which closes the connection.
        if (onConnection) onConnection(socket);
        else delete socket;
    }
}

void Listener::shed() {
    // The reserve makes room to take each waiting connection and close it.
    if (reserve_ >= 0) {
        ::close(reserve_);
        reserve_ = -1;
    }
    // The loop stops at the first failed accept: an empty queue, or still no descriptor even after
    // the reserve was freed.
    for (int i = 0; i < 1024; ++i) {
        int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) break;
        ::close(fd);
        ++refused_;
    }
    std::fprintf(stderr, "clubd: out of file descriptors on port %u: refusing connections for a moment\n",
                 static_cast<unsigned>(port_));
    // Descriptors come back as connections close; until the pause is over new
    // connections wait in the listen queue.
    notifier_->setEnabled(false);
    // A shed during a running pause keeps that pause's end instead of pushing it further out.
    if (!resume_.isActive()) resume_.start();
}

}  // namespace club
