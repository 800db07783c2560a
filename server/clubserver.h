#pragma once
// The whole club server of one process: the member store, the login server and
// the Go and Shogi room servers, on the addresses of the settings file.
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "server/admin.h"
#include "server/auth.h"
#include "server/kdfworker.h"
#include "server/loginserver.h"
#include "server/options.h"
#include "server/room.h"
#include "server/store.h"
#include "server/storewriter.h"

namespace club {

struct ListenAddress {
    QHostAddress host;
    quint16 port = 0;  // 0: any free port (tests)
};

struct ClubConfig {
    ListenAddress login;
    ListenAddress go;
    ListenAddress shogi;
    std::filesystem::path dataDir;
    ServerOptions options;
};

// The file name of the database inside the data folder.
inline constexpr const char* kDatabaseFileName = "club.sqlite3";

// Reads the addresses from [server] login, igo1 and darido1 of a settings file
// ("host:port"). The host must be an address or a name that resolves.
std::optional<ClubConfig> readConfig(const std::filesystem::path& iniFile, std::string* error);

// An address text as the settings hold it.
std::optional<ListenAddress> parseListenAddress(std::string_view setting, std::string* error);

// Creates the data folder (owner only) and opens the database in it.
std::unique_ptr<MemberStore> openStore(const std::filesystem::path& dataDir, std::string* error);

class ClubServer : public QObject {
public:
    explicit ClubServer(QObject* parent = nullptr);
    ~ClubServer() override;

    // Opens the store and starts listening on the three addresses.
    bool start(const ClubConfig& config, std::string* error);
    void stop();

    quint16 loginPort() const { return login_ ? login_->port() : 0; }
    quint16 roomPort(Game game) const;
    RoomServer* room(Game game) const { return game == Game::Go ? go_.get() : shogi_.get(); }
    MemberStore* store() const { return store_.get(); }
    AdminService* admin() const { return admin_.get(); }
    const ClubConfig& config() const { return config_; }

private:
    ClubConfig config_;
    std::unique_ptr<MemberStore> store_;
    std::unique_ptr<StoreWriter> writer_;
    std::unique_ptr<KdfWorker> kdf_;
    std::unique_ptr<Authenticator> auth_;
    std::unique_ptr<AdminService> admin_;
    std::unique_ptr<LoginServer> login_;
    std::unique_ptr<RoomServer> go_;
    std::unique_ptr<RoomServer> shogi_;
    OutputBudget budget_;

public:
    const OutputBudget& outputBudget() const { return budget_; }
    const LoginServer* loginServer() const { return login_.get(); }
    const KdfWorker* kdfWorker() const { return kdf_.get(); }
};

}  // namespace club
