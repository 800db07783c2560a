#pragma once
// The login server: one request per connection ("ID:password", or a guest
// registration "guest:name:Go rank:Shogi rank"), answered with the 12-byte
// reply, then the connection is closed.
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <deque>
#include <QElapsedTimer>

#include "server/auth.h"
#include "server/options.h"
#include "server/storewriter.h"

class QTcpSocket;

namespace club {

class Listener;

// What a guest may register with: the rank codes the lobby's lists offer.
bool isGuestGoRank(std::string_view code);
bool isGuestShogiRank(std::string_view code);

// A handle name the club accepts for a guest: 1 to 28 characters, at most 32
// Shift-JIS bytes, every character representable in Shift-JIS, no control
// characters. The name is compared after trimming.
bool isAcceptableGuestName(std::string_view utf8);

// A fresh guest secret: random, never zero (zero means "no secret" to a lobby).
std::uint32_t makeGuestSecret();

class LoginServer : public QObject {
public:
    LoginServer(StoreWriter& writer, Authenticator& auth, KdfWorker& kdf, const ServerOptions& options,
                QObject* parent = nullptr);
    ~LoginServer() override;

    bool listen(const QHostAddress& address, quint16 port, QString* error);
    quint16 port() const;
    int sessions() const { return sessions_; }
    // Connections closed at once: from an address with too many open, idle
    // ones pushed out by newer ones when all places were taken, and those
    // refused for lack of descriptors.
    std::uint64_t turnedAway() const { return turnedAway_; }

private:
    class Session;
    void accept(QTcpSocket* socket);
    void forget(Session* session);
    bool makeRoom();
    void handle(Session* session, const std::string& request);
    void reply(Session* session, std::int32_t member, std::uint32_t secret = 0);
    void registerGuest(Session* session, const std::string& name, const std::string& goRank,
                       const std::string& shogiRank);

    StoreWriter& writer_;
    Authenticator& auth_;
    KdfWorker& kdf_;
    const ServerOptions& options_;
    bool guestAllowed(const QString& address);

    Listener* server_;
    int sessions_ = 0;
    std::uint64_t turnedAway_ = 0;
    std::unordered_map<std::string, int> perAddress_;
    std::deque<Session*> order_;  // sessions oldest first
    QElapsedTimer clock_;
    std::unordered_map<std::string, std::deque<qint64>> guestTimes_;  // per address, last hour
};

}  // namespace club
