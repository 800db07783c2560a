#pragma once
// The login exchange over a TClientH: on connect one unframed request, then the
// 12-byte reply, collected across reads. The login server closes the connection
// after its reply. The request (it holds the password) is never logged or kept
// after it was queued.
#include <QObject>
#include <QString>

#include <functional>
#include <string>

#include "shared/protocol/login.h"
#include "lobby/net/sockh2.h"

namespace net {

class LoginExchange : public QObject {
    Q_OBJECT
public:
    explicit LoginExchange(QObject* parent = nullptr);
    ~LoginExchange() override;

    // The connection is up and the request was queued.
    std::function<void()> onConnected;
    // The twelfth reply byte arrived (raised once).
    std::function<void(const protocol::LoginReply& reply)> onReply;
    // The connection is over: closed by the server after its reply, refused,
    // unreachable or unresolvable. `replyBytes` counts the reply bytes that
    // arrived (0: the server was not reached); `status` is the transport's text.
    std::function<void(std::size_t replyBytes, const QString& status)> onFinished;

    // Connects to host:port and sends `request` (encodeLoginRequest or
    // encodeGuestRequest) once connected. False while an exchange is running.
    bool start(const QString& host, const QString& port, std::string request);

    bool running() const { return client_ != nullptr; }
    std::size_t replyBytes() const { return collector_.received(); }

private:
    void wipeRequest();

    TClientH* client_ = nullptr;
    std::string request_;
    protocol::LoginReplyCollector collector_;
};

}  // namespace net
