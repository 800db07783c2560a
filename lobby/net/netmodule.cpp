// The network module: Qt Network behind the functions of netmodule.h.
#include "lobby/net/netmodule.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>

#include <algorithm>

namespace {

using net::module::Address;

// Every socket passed back here came from createSocket, which makes a QTcpSocket, so the downcast
// from QIODevice holds.
QTcpSocket* tcp(QIODevice* d) { return static_cast<QTcpSocket*>(d); }
const QTcpSocket* tcp(const QIODevice* d) { return static_cast<const QTcpSocket*>(d); }
// Addresses are only made by ipv4Address and lookupHost below, so the opaque pointer always holds
// a QHostAddress.
const QHostAddress& hostAddress(const Address& a) { return *static_cast<const QHostAddress*>(a.get()); }

const net::module::Api kApi{
    [](QObject* parent) -> QIODevice* { return new QTcpSocket(parent); },
    [](QIODevice* s, const Address& a, quint16 port) { tcp(s)->connectToHost(hostAddress(a), port); },
    [](const QIODevice* s) { return tcp(s)->state() == QAbstractSocket::UnconnectedState; },
    [](QIODevice* s) { tcp(s)->abort(); },
    [](QIODevice* s) { tcp(s)->disconnectFromHost(); },
    [](const QIODevice* s) { return tcp(s)->socketDescriptor(); },
    [](const QIODevice* s) { return tcp(s)->error() == QAbstractSocket::RemoteHostClosedError; },
    [](const QString& text) -> Address {
        QHostAddress dotted;
        // setAddress also accepts IPv6 text. The protocol check makes for example "::1" parse yet
        // still give null.
        if (!dotted.setAddress(text) || dotted.protocol() != QAbstractSocket::IPv4Protocol) return nullptr;
        return std::make_shared<const QHostAddress>(dotted);
    },
    [](const QString& name, QObject* context, net::module::LookupDone done) {
        return QHostInfo::lookupHost(name, context, [done = std::move(done)](const QHostInfo& info) {
            const QList<QHostAddress> addresses = info.addresses();
            // A failed lookup and a lookup with no addresses both report a null address and an
            // empty host name.
            if (info.error() != QHostInfo::NoError || addresses.isEmpty()) {
                done(nullptr, QString());
                return;
            }
            // The first IPv4 address is preferred; when there is none, the first address of any
            // protocol is used.
            auto ipv4 = std::find_if(addresses.begin(), addresses.end(), [](const QHostAddress& a) {
                return a.protocol() == QAbstractSocket::IPv4Protocol;
            });
            done(std::make_shared<const QHostAddress>(ipv4 != addresses.end() ? *ipv4 : addresses.front()),
                 info.hostName());
        });
    },
    [](int id) { QHostInfo::abortHostLookup(id); },
};

}  // namespace

// Unmangled so the loader can resolve the table by the name in kGetApi.
extern "C" Q_DECL_EXPORT const net::module::Api* suibanNetApi() { return &kApi; }
