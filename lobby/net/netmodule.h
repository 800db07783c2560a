#pragma once
// The entry point of the network module (suiban_net), the one part of the lobby
// that links Qt Network and the libraries below it (Kerberos, proxy lookup,
// compression). The lobby loads it at its first connection instead of at start;
// sockh2 reaches the socket only through these functions and Qt Core's QIODevice.
//
// Addresses travel as opaque shared pointers to a QHostAddress that the module
// made, so that no caller needs Qt Network's symbols to hold one.
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class QIODevice;
class QObject;

namespace net::module {

// An address made by the module (a QHostAddress inside).
using Address = std::shared_ptr<const void>;
// The end of a host name lookup: the address to use (an IPv4 one when there is
// one) and the host name, or a null address when the name did not resolve.
using LookupDone = std::function<void(Address address, const QString& hostName)>;

struct Api {
    // A new TCP socket owned by `parent`: a QIODevice with the signals of
    // QAbstractSocket (connected(), disconnected(), errorOccurred(...)).
    QIODevice* (*createSocket)(QObject* parent);
    void (*connectToHost)(QIODevice* socket, const Address& address, quint16 port);
    bool (*unconnected)(const QIODevice* socket);
    void (*abort)(QIODevice* socket);
    void (*disconnectFromHost)(QIODevice* socket);
    qintptr (*descriptor)(const QIODevice* socket);
    // Whether the socket's last error is the peer's orderly close.
    bool (*remoteClosed)(const QIODevice* socket);
    // The address of a dotted IPv4 text; null for anything else.
    Address (*ipv4Address)(const QString& text);
    // Looks `name` up without blocking; `done` runs in `context`'s thread unless
    // `context` is gone or the lookup was aborted. Returns the lookup's id.
    int (*lookupHost)(const QString& name, QObject* context, LookupDone done);
    void (*abortLookup)(int id);
};

using GetApiFn = const Api* (*)();
inline constexpr char kGetApi[] = "suibanNetApi";

// The module's functions, loaded at the first call; nullptr when the module
// cannot be loaded (then no connection can be made).
const Api* api();

}  // namespace net::module
