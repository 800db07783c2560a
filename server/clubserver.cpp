/*
 * Turns a settings file into a ClubConfig, prepares an owner-only data folder with its database,
 * and assembles the running server from them. start builds the parts in dependency order: store,
 * writer, key-derivation worker, authenticator and admin service, then the login server and two
 * room servers, which take references to the earlier parts and share one output budget. Any
 * failure in start calls stop, which closes room connections and then destroys the parts in
 * reverse order, so no part outlives what it refers to. The destructor also runs stop, which skips
 * parts that were never made.
 */
#include "server/clubserver.h"

#include <QHostInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "shared/files/atomicfile.h"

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
    // toUInt fails on text or a sign such as "-1"; "70000" parses but is then rejected by the
    // range check.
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
        // A name with several addresses binds to the first one only.
        out.host = info.addresses().first();
    }
    return out;
}

// Only the three addresses are filled; dataDir and options keep their defaults. The first missing
// or bad key stops the read, and the error names it, e.g. "[server] igo1: the port is not a number
// from 0 to 65535".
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
    // Everything in the data folder is member data: the folder, the database
    // and the side files SQLite makes beside it (-wal, -shm, -journal) are the
    // owner's only from the moment they exist. SQLite gives its side files the
    // mode of the database file, which is therefore made 0600 before SQLite
    // opens it; the umask covers anything else created meanwhile.
    mode_t oldMask = ::umask(077);
    // Restores the previous umask on every return, failures included.
    struct RestoreMask {
        mode_t mask;
        ~RestoreMask() { ::umask(mask); }
    } restore{oldMask};
    if (!files::privateFolder(dataDir)) {
        std::error_code ec;
        fs::create_directories(dataDir, ec);
        // The check runs again after creation, so a folder that exists but still fails the check
        // is an error rather than used.
        if (ec || !files::privateFolder(dataDir)) {
            if (error) *error = "cannot make " + dataDir.string() + " a folder of this user only";
            return nullptr;
        }
    }
    fs::path file = dataDir / kDatabaseFileName;
    // O_NOFOLLOW refuses a symbolic link at the database path, and the 0600 mode applies only when
    // the file is created, so fchmod also tightens an existing file.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error) *error = "cannot open " + file.string();
        return nullptr;
    }
    ::fchmod(fd, 0600);
    ::close(fd);
    for (const char* side : {"-wal", "-shm", "-journal"}) {
        fs::path p = file;
        p += side;
        ::chmod(p.c_str(), 0600);  // older files made before this rule
    }
    return MemberStore::open(file, error);
}

ClubServer::ClubServer(QObject* parent) : QObject(parent) {}

ClubServer::~ClubServer() { stop(); }

// 0 when the server is not running.
quint16 ClubServer::roomPort(Game game) const {
    RoomServer* r = room(game);
    return r ? r->port() : 0;
}

bool ClubServer::start(const ClubConfig& config, std::string* error) {
    config_ = config;
    store_ = openStore(config.dataDir, error);
    // Nothing else exists yet, so there is nothing for stop to undo; config_ is still kept.
    if (!store_) return false;
    writer_ = StoreWriter::open(config.dataDir / kDatabaseFileName, config_.options, error);
    if (!writer_) {
        stop();
        return false;
    }
    kdf_ = std::make_unique<KdfWorker>(config_.options.kdfQueue, config_.options.limits.kdfPerAddress);
    auth_ = std::make_unique<Authenticator>(*store_, *kdf_, config_.options);
    AdminOptions admin = config_.options.admin;
    // An empty admin root defaults to "admin" inside the data folder.
    if (admin.root.empty()) admin.root = config_.dataDir / "admin";
    admin_ = std::make_unique<AdminService>(admin);
    if (!admin_->prepare(error)) {
        stop();
        return false;
    }
    login_ = std::make_unique<LoginServer>(*writer_, *auth_, *kdf_, config_.options);
    // Both room servers get this one budget_ member, set to the configured budget with its other
    // two fields zero.
    budget_ = OutputBudget{config_.options.limits.outputBudget, 0, 0};
    go_ = std::make_unique<RoomServer>(protocol::kRoomGo, *store_, *writer_, *auth_, config_.options, budget_);
    shogi_ = std::make_unique<RoomServer>(protocol::kRoomShogi, *store_, *writer_, *auth_, config_.options, budget_);
    go_->setAdmin(admin_.get());
    shogi_->setAdmin(admin_.get());
    QString why;
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + ": " + why.toStdString();
        stop();
        return false;
    };
    // Listeners open in order; a failure reports the key, e.g. "igo1: <reason>", and stop closes
    // those already listening.
    if (!login_->listen(config_.login.host, config_.login.port, &why)) return fail("login");
    if (!go_->listen(config_.go.host, config_.go.port, &why)) return fail("igo1");
    if (!shogi_->listen(config_.shogi.host, config_.shogi.port, &why)) return fail("darido1");
    return true;
}

void ClubServer::stop() {
    // Room connections are closed before any reset, while the store, writer and authenticator they
    // use still exist.
    if (go_) go_->closeAll();
    if (shogi_) shogi_->closeAll();
    shogi_.reset();
    go_.reset();
    login_.reset();
    admin_.reset();
    auth_.reset();
    kdf_.reset();
    writer_.reset();  // finishes what it was given
    store_.reset();
}

}  // namespace club
