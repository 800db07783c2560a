#include "server/clubserver.h"

#include <QHostInfo>
#include <system_error>

#include "shared/protocol/frames.h"
#include "shared/settings/inifile.h"
#include "shared/settings/settings.h"

namespace club {

std::optional<ListenAddress> parseListenAddress(std::string_view setting, std::string* error) {
    auto split = settings::splitServerAddress(setting);
    if (!split) {
        if (error) *error = "no \":\" between host and port";
        return std::nullopt;
    }
    ListenAddress out;
    bool ok = false;
    uint port = QString::fromStdString(split->port).trimmed().toUInt(&ok);
    if (!ok || port > 65535) {
        if (error) *error = "the port is not a number from 0 to 65535";
        return std::nullopt;
    }
    out.port = static_cast<quint16>(port);
    QString host = QString::fromStdString(split->host).trimmed();
    if (host.isEmpty() || host == "*") {
        out.host = QHostAddress::Any;
    } else if (host.compare("localhost", Qt::CaseInsensitive) == 0) {
        out.host = QHostAddress::LocalHost;
    } else if (!out.host.setAddress(host)) {
        // Names are resolved once, at start.
        QHostInfo info = QHostInfo::fromName(host);
        if (info.addresses().isEmpty()) {
            if (error) *error = "the host name does not resolve";
            return std::nullopt;
        }
        out.host = info.addresses().first();
    }
    return out;
}

std::optional<ClubConfig> readConfig(const std::filesystem::path& iniFile, std::string* error) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(iniFile, ec)) {
        if (error) *error = "the settings file " + iniFile.string() + " does not exist";
        return std::nullopt;
    }
    settings::IniFile ini = settings::IniFile::load(iniFile);
    ClubConfig config;
    struct Key {
        const char* name;
        ListenAddress* target;
    } keys[] = {{"login", &config.login}, {"igo1", &config.go}, {"darido1", &config.shogi}};
    for (const Key& key : keys) {
        auto value = ini.value("server", key.name);
        if (!value) {
            if (error) *error = std::string("[server] ") + key.name + " is missing";
            return std::nullopt;
        }
        std::string why;
        auto address = parseListenAddress(*value, &why);
        if (!address) {
            if (error) *error = std::string("[server] ") + key.name + ": " + why;
            return std::nullopt;
        }
        *key.target = *address;
    }
    return config;
}

std::unique_ptr<MemberStore> openStore(const std::filesystem::path& dataDir, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(dataDir, ec)) {
        fs::create_directories(dataDir, ec);
        if (ec) {
            if (error) *error = "cannot create " + dataDir.string() + ": " + ec.message();
            return nullptr;
        }
        fs::permissions(dataDir, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    fs::path file = dataDir / kDatabaseFileName;
    auto store = MemberStore::open(file, error);
    if (store) {
        // Password hashes: readable by the owner only.
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    }
    return store;
}

ClubServer::ClubServer(QObject* parent) : QObject(parent) {}

ClubServer::~ClubServer() { stop(); }

quint16 ClubServer::roomPort(Game game) const {
    RoomServer* r = room(game);
    return r ? r->port() : 0;
}

bool ClubServer::start(const ClubConfig& config, std::string* error) {
    config_ = config;
    store_ = openStore(config.dataDir, error);
    if (!store_) return false;
    kdf_ = std::make_unique<KdfWorker>(config_.options.kdfQueue);
    auth_ = std::make_unique<Authenticator>(*store_, *kdf_, config_.options.kdfIterations);
    AdminOptions admin = config_.options.admin;
    if (admin.root.empty()) admin.root = config_.dataDir / "admin";
    admin_ = std::make_unique<AdminService>(admin);
    if (!admin_->prepare(error)) {
        stop();
        return false;
    }
    login_ = std::make_unique<LoginServer>(*store_, *auth_, *kdf_, config_.options);
    go_ = std::make_unique<RoomServer>(protocol::kRoomGo, *store_, *auth_, config_.options);
    shogi_ = std::make_unique<RoomServer>(protocol::kRoomShogi, *store_, *auth_, config_.options);
    go_->setAdmin(admin_.get());
    shogi_->setAdmin(admin_.get());
    QString why;
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + ": " + why.toStdString();
        stop();
        return false;
    };
    if (!login_->listen(config_.login.host, config_.login.port, &why)) return fail("login");
    if (!go_->listen(config_.go.host, config_.go.port, &why)) return fail("igo1");
    if (!shogi_->listen(config_.shogi.host, config_.shogi.port, &why)) return fail("darido1");
    return true;
}

void ClubServer::stop() {
    if (go_) go_->closeAll();
    if (shogi_) shogi_->closeAll();
    shogi_.reset();
    go_.reset();
    login_.reset();
    admin_.reset();
    auth_.reset();
    kdf_.reset();
    store_.reset();
}

}  // namespace club
