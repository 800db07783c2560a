/*
 * Adapts the board link interface onto a THDDEServer it owns, converting between std::string and
 * Qt strings. Server signals reach the onRecv and onDisconnect callbacks when they are set, and
 * each call goes straight to the server.
 */
#include "lobby/hddelink.h"

namespace lobby {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

HddeBoardLink::HddeBoardLink() {
    // server_ is the context object, so these connections are dropped together with it.
    QObject::connect(&server_, &boardlink::THDDEServer::OnRecv, &server_,
                     [this](const QString& topic, const QByteArray& data) {
                         // A signal arriving while no callback is set is dropped.
                         if (onRecv) onRecv(topic.toStdString(), data.toStdString());
                     });
    QObject::connect(&server_, &boardlink::THDDEServer::OnDisconnect, &server_,
                     [this](const QString& topic, int noo) {
                         if (onDisconnect) onDisconnect(topic.toStdString(), noo);
                     });
}

HddeBoardLink::~HddeBoardLink() { server_.disconnect(); }

bool HddeBoardLink::launch(const std::string& program, const std::string& topic) {
    return server_.Launch(qs(program), qs(topic));
}

void HddeBoardLink::send(const std::string& topic, const std::string& payload) {
    server_.SendToTopic(qs(topic), QByteArray::fromStdString(payload));
}

void HddeBoardLink::closeTopic(const std::string& topic) { server_.CloseTopic(qs(topic)); }

void HddeBoardLink::closeAll() { server_.closeAll(); }

}  // namespace lobby
