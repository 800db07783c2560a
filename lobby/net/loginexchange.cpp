/*
 * Runs one login request and reply over a TClientH. start stores the request, wires the
 * connection's events and connects. On connect the request is queued and wiped, each read is fed
 * to the reply collector, and on close the connection is released later and onFinished gets the
 * byte count and status. A non-null client_ marks a running exchange.
 */
#include "lobby/net/loginexchange.h"

#include <QPointer>

#include <algorithm>

namespace net {

LoginExchange::LoginExchange(QObject* parent) : QObject(parent) {}

LoginExchange::~LoginExchange() {
    wipeRequest();
    delete client_;
}

void LoginExchange::wipeRequest() {
    // The bytes are overwritten before clear, because clear keeps the string's storage and the
    // password would otherwise stay in it.
    std::fill(request_.begin(), request_.end(), '\0');
    request_.clear();
}

bool LoginExchange::start(const QString& host, const QString& port, std::string request) {
    if (client_ != nullptr) return false;
    wipeRequest();
    request_ = std::move(request);
    collector_.reset();
    client_ = new TClientH(this);
    client_->hostText = host;
    client_->portText = port;
    client_->OnConnect = [this](TServerToClientH* sender) {
        sender->SendStream(request_);
        wipeRequest();
        if (onConnected) onConnected();
    };
    client_->OnRead = [this](TServerToClientH*, const char* bytes, int count) {
        if (!collector_.feed(std::string_view(bytes, static_cast<std::size_t>(count)))) return;
        // onReply runs only when feed returns true. The copy keeps the handler alive if it
        // reassigns onReply.
        auto handler = onReply;
        if (handler) handler(collector_.reply());
    };
    client_->OnClose = [this](TServerToClientH* sender) {
        // The connection object is released from the event loop, not inside its
        // own event.
        QString status = sender->statusText();
        sender->deleteLater();
        client_ = nullptr;
        wipeRequest();
        auto handler = onFinished;
        if (handler) handler(collector_.received(), status);
    };
    client_->Connect();
    return true;
}

}  // namespace net
