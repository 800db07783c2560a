// clubd: the club server. Serves the login server and the Go and Shogi rooms on
// the addresses of [server] login, igo1 and darido1 in the settings file beside
// it; keeps members in the data folder. Also adds members for the administrator.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <algorithm>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "server/clubserver.h"
#include "server/loginserver.h"
#include "shared/records/rank.h"
#include "shared/text/sjis.h"

namespace {

// Read end and write end of a self-pipe: a signal handler may only make async-signal-safe calls
// such as write, so onSignal writes a byte here and the notifier in main quits the event loop from
// normal code.
int signalPipe[2] = {-1, -1};

void onSignal(int) {
    char b = 1;
    // The result is ignored: nothing more can be done inside a handler.
    [[maybe_unused]] auto n = ::write(signalPipe[1], &b, 1);
}

// Raises the open-file limit to the hard limit, or sets it to `wanted` (at most
// the hard limit) when that is not 0.
void setFileLimit(rlim_t wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    // With a hard limit of 4096, a wanted value of 0 gives 4096, 1024 gives 1024 and 10000 gives
    // 4096; when getrlimit or setrlimit fails, the limit stays as it was, without a message.
    rlim_t target = wanted == 0 ? limit.rlim_max : std::min(wanted, limit.rlim_max);
    if (target != limit.rlim_cur) {
        limit.rlim_cur = target;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// One line from standard input; on a terminal without echo.
std::string readPassword() {
    // Echo is turned off only on a terminal; piped input is read as it comes, and the prompt goes
    // to standard error so standard output keeps only the result line.
    bool tty = isatty(STDIN_FILENO);
    termios saved{};
    if (tty) {
        std::fprintf(stderr, "Password: ");
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (tty) {
        // The newline is printed because the Enter the user typed was not echoed.
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fprintf(stderr, "\n");
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return line;
}

// Exactly two unsigned parts, each at most 65535: "1.2" passes, while "1", "1.2.3" and "1.70000"
// fail; out is left untouched on failure.
bool parseVersion(const QString& text, std::uint32_t& out) {
    QStringList parts = text.split('.');
    if (parts.size() != 2) return false;
    bool okMajor = false, okMinor = false;
    uint major = parts[0].toUInt(&okMajor), minor = parts[1].toUInt(&okMinor);
    if (!okMajor || !okMinor || major > 65535 || minor > 65535) return false;
    out = protocol::makeVersion(static_cast<std::uint16_t>(major), static_cast<std::uint16_t>(minor));
    return true;
}

// Returns the exit code: 2 for bad arguments or input, 1 when the store refuses the member, 0 once
// it is added. Every check of ID, name and ranks runs before the password prompt.
int addMember(club::MemberStore& store, const QStringList& args, const QCommandLineParser& parser, int iterations) {
    if (args.size() != 2) {
        std::fprintf(stderr, "clubd: --add-member needs ID and NAME\n");
        return 2;
    }
    club::NewMember m;
    m.loginId = args[0].toStdString();
    m.name = args[1].toStdString();
    m.admin = parser.isSet("admin");
    m.go.rank = parser.value("go-rank").toStdString();
    m.shogi.rank = parser.value("shogi-rank").toStdString();
    // A code is accepted if it is a guest rank or if it contains 'p' anywhere.
    if (!club::isGuestGoRank(m.go.rank) && m.go.rank.find('p') == std::string::npos) {
        std::fprintf(stderr, "clubd: the Go rank is not a rank code\n");
        return 2;
    }
    if (!club::isGuestShogiRank(m.shogi.rank) && m.shogi.rank.find('p') == std::string::npos) {
        std::fprintf(stderr, "clubd: the Shogi rank is not a rank code\n");
        return 2;
    }
    // Ratings come from the rank codes; there is no option to give them directly.
    m.go.rating = records::GoRankToRating(m.go.rank);
    m.shogi.rating = records::ShogiRankToRating(m.shogi.rank);
    if (!club::isValidLoginId(m.loginId)) {
        std::fprintf(stderr, "clubd: a login ID is 1 to 32 printable ASCII characters without spaces and \":\"\n");
        return 2;
    }
    if (!club::isAcceptableGuestName(m.name)) {
        std::fprintf(stderr, "clubd: a name is 1 to 28 characters, at most 32 bytes in Shift-JIS\n");
        return 2;
    }
    std::string password = readPassword();
    std::size_t width = sjis::byteWidth(password);
    // The round trip through Shift-JIS must give back the same UTF-8, so any character Shift-JIS
    // cannot hold is refused; the width counts Shift-JIS bytes, so 16 two-byte characters (32
    // bytes) are already too many.
    if (password.empty() || width > 31 || sjis::toUtf8(sjis::fromUtf8(password)) != password) {
        std::fprintf(stderr, "clubd: a password is 1 to 31 characters that Shift-JIS can hold\n");
        return 2;
    }
    m.password = club::hashPassword(password, club::makeSalt(), iterations);
    // The plaintext is overwritten as soon as the hash holds the key.
    std::fill(password.begin(), password.end(), '\0');
    std::int32_t number = 0;
    // number receives the member number the store assigns.
    club::StoreStatus st = store.addMember(m, number);
    if (st != club::StoreStatus::Ok) {
        std::fprintf(stderr, "clubd: %s\n", club::describe(st));
        return 1;
    }
    std::printf("member %d added: %s\n", number, m.loginId.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Every file clubd makes holds member data: the owner's only.
    ::umask(077);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("clubd");
    QCommandLineParser parser;
    parser.setApplicationDescription("The club server: login server and the Go and Shogi rooms.");
    parser.addHelpOption();
    parser.addOptions({
        {"ini", "Settings file with [server] login, igo1, darido1 (default: suiban.ini beside clubd).", "file"},
        {"data", "Folder of the database (default: data beside clubd).", "dir"},
        {"min-version", "Lowest lobby version accepted, MAJOR.MINOR (default 1.0).", "version"},
        {"kdf-iterations", "PBKDF2 iterations for new password hashes (default 100000).", "n"},
        {"guest-limit", "Guest registrations per address and hour (default 20; 0: no limit).", "n"},
        {"open-files", "Open-file limit (default: the hard limit).", "n"},
        {"output-budget", "Megabytes of output waiting for all members together (default 256).", "mb"},
        {"add-member", "Add a member (arguments: ID NAME); the password is read from standard input."},
        {"admin", "With --add-member: the member is an administrator."},
        {"admin-root", "The administration folder: administrators' paths stay inside it, programs start from its bin (default: admin in the data folder).", "dir"},
        {"go-rank", "With --add-member: Go rank code (default 10k).", "code", "10k"},
        {"shogi-rank", "With --add-member: Shogi rank code (default 10k).", "code", "10k"},
    });
    parser.addPositionalArgument("args", "ID and NAME with --add-member.");
    // process handles --help and unknown options itself and ends the program there.
    parser.process(app);

    QDir programFolder(QCoreApplication::applicationDirPath());
    // The default data folder is beside the executable, not in the working directory.
    std::filesystem::path dataDir = parser.isSet("data") ? std::filesystem::path(parser.value("data").toStdString())
                                                         : std::filesystem::path(programFolder.filePath("data").toStdString());
    club::ServerOptions options;
    // A bad value stops start-up with code 2 instead of falling back to the default.
    if (parser.isSet("min-version") && !parseVersion(parser.value("min-version"), options.minimumVersion)) {
        std::fprintf(stderr, "clubd: --min-version wants MAJOR.MINOR\n");
        return 2;
    }
    if (parser.isSet("kdf-iterations")) {
        bool ok = false;
        int n = parser.value("kdf-iterations").toInt(&ok);
        if (!ok || n < club::kMinKdfIterations || n > club::kMaxKdfIterations) {
            std::fprintf(stderr, "clubd: --kdf-iterations wants a number from %d to %d\n", club::kMinKdfIterations,
                         club::kMaxKdfIterations);
            return 2;
        }
        options.kdfIterations = n;
    }

    if (parser.isSet("guest-limit")) {
        bool ok = false;
        int n = parser.value("guest-limit").toInt(&ok);
        if (!ok || n < 0) {
            std::fprintf(stderr, "clubd: --guest-limit wants a number, 0 for no limit\n");
            return 2;
        }
        options.limits.guestsPerAddressPerHour = n;
    }

    if (parser.isSet("admin-root")) options.admin.root = parser.value("admin-root").toStdString();
    rlim_t openFiles = 0;
    if (parser.isSet("open-files")) {
        bool ok = false;
        int n = parser.value("open-files").toInt(&ok);
        // Values below 32 are refused.
        if (!ok || n < 32) {
            std::fprintf(stderr, "clubd: --open-files wants a number of at least 32\n");
            return 2;
        }
        openFiles = static_cast<rlim_t>(n);
    }
    if (parser.isSet("output-budget")) {
        bool ok = false;
        int n = parser.value("output-budget").toInt(&ok);
        if (!ok || n < 1) {
            std::fprintf(stderr, "clubd: --output-budget wants a number of megabytes\n");
            return 2;
        }
        // Megabytes become bytes by shifting left by 20, so 256 gives 268435456.
        options.limits.outputBudget = static_cast<std::size_t>(n) << 20;
    }

    std::string error;
    // Adding a member uses only the store and returns before the settings file is read or any port
    // is opened, so no settings file is needed for it.
    if (parser.isSet("add-member")) {
        auto store = club::openStore(dataDir, &error);
        if (!store) {
            std::fprintf(stderr, "clubd: %s\n", error.c_str());
            return 1;
        }
        return addMember(*store, parser.positionalArguments(), parser, options.kdfIterations);
    }

    std::filesystem::path ini = parser.isSet("ini") ? std::filesystem::path(parser.value("ini").toStdString())
                                                    : std::filesystem::path(programFolder.filePath("suiban.ini").toStdString());
    auto config = club::readConfig(ini, &error);
    if (!config) {
        std::fprintf(stderr, "clubd: %s\n", error.c_str());
        return 1;
    }
    // Assigning options replaces every option in the config with the command-line values and their
    // defaults.
    config->dataDir = dataDir;
    config->options = options;

    // Set before the servers start, so every connection they accept counts against the new limit.
    setFileLimit(openFiles);
    // With SIGPIPE ignored, a write to a closed socket fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    // The pipe exists before the handlers are installed, so onSignal never writes to descriptor
    // -1.
    if (::pipe(signalPipe) != 0) return 1;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    // Drains one byte and ends exec; server.stop then runs after it returns.
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&]() {
        char b;
        [[maybe_unused]] auto n = ::read(signalPipe[0], &b, 1);
        QCoreApplication::quit();
    });

    club::ClubServer server;
    // On failure error holds the reason and the exit code is 1.
    if (!server.start(*config, &error)) {
        std::fprintf(stderr, "clubd: %s\n", error.c_str());
        return 1;
    }
    // Prints the port the server reports, next to the host from the settings.
    auto line = [](const char* key, const club::ListenAddress& a, quint16 port) {
        std::printf("clubd: %s listening on %s:%u\n", key, qPrintable(a.host.toString()), port);
    };
    line("login", config->login, server.loginPort());
    line("igo1", config->go, server.roomPort(club::Game::Go));
    line("darido1", config->shogi, server.roomPort(club::Game::Shogi));
    // Flushed at once because standard output is fully buffered when it goes to a pipe or file.
    std::fflush(stdout);
    int rc = QCoreApplication::exec();
    // Reached only once the event loop has ended, normally through SIGINT or SIGTERM.
    server.stop();
    std::printf("clubd: stopped\n");
    return rc;
}
