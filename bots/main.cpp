// clubbot: a computer member of the club. It logs in with a member ID and the
// password from a file that only its owner may read, enters the Go room, wishes
// to play and plays the games it is offered with GNU Go.
//
//   clubbot --id ID --password-file FILE [--ini suiban.ini] [--level N]
//           [--engine PROGRAM] [--engine-arg ARG]... [--max-games N]
//           [--sizes 9,13,19] [--max-handicap N] [--challenge NAME [--size N]]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "bots/clubbot.h"
#include "bots/gobot.h"
#include "shared/protocol/login.h"
#include "shared/settings/inifile.h"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &c, 1);
}

void say(const QString& text) {
    std::fprintf(stderr, "clubbot: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// The password: the first line of a file that nobody but its owner may read.
std::optional<std::string> readPassword(const QString& path, QString& why) {
    QFileInfo info(path);
    if (!info.isFile()) {
        why = QStringLiteral("password file not found: ") + path;
        return std::nullopt;
    }
    const QFile::Permissions open = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::WriteOther | QFile::ExeOther;
    if (info.permissions() & open) {
        why = QStringLiteral("the password file may be read by others; make it owner-only (chmod 600): ") + path;
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 4096) {
        why = QStringLiteral("cannot read the password file: ") + path;
        return std::nullopt;
    }
    QByteArray line = file.readLine().trimmed();
    if (line.isEmpty()) {
        why = QStringLiteral("the password file is empty: ") + path;
        return std::nullopt;
    }
    std::string password = line.toStdString();
    line.fill('\0');
    return password;
}

std::vector<int> parseSizes(const QString& text, bool& ok) {
    std::vector<int> sizes;
    ok = true;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int n = part.trimmed().toInt(&ok);
        if (!ok || (n != 9 && n != 13 && n != 19)) {
            ok = false;
            return {};
        }
        sizes.push_back(n);
    }
    ok = !sizes.empty();
    return sizes;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("clubbot"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A computer member of the club (Go, GNU Go over GTP)."));
    parser.addHelpOption();
    const QCommandLineOption idOption(QStringLiteral("id"), QStringLiteral("Member ID."), QStringLiteral("ID"));
    const QCommandLineOption passwordOption(QStringLiteral("password-file"),
                                            QStringLiteral("File whose first line is the password (owner-only)."),
                                            QStringLiteral("FILE"));
    const QCommandLineOption iniOption(QStringLiteral("ini"),
                                       QStringLiteral("Settings file with the [server] addresses (default: suiban.ini "
                                                      "beside the program)."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption engineOption(QStringLiteral("engine"), QStringLiteral("GTP engine (default gnugo)."),
                                          QStringLiteral("PROGRAM"), QStringLiteral("gnugo"));
    const QCommandLineOption engineArgOption(
        QStringLiteral("engine-arg"),
        QStringLiteral("An argument for the engine; when given, replaces GNU Go's arguments (repeatable)."),
        QStringLiteral("ARG"));
    const QCommandLineOption levelOption(QStringLiteral("level"), QStringLiteral("GNU Go's level, 1..10 (default 5)."),
                                         QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption maxGamesOption(QStringLiteral("max-games"),
                                            QStringLiteral("Games played at once (default 1)."), QStringLiteral("N"),
                                            QStringLiteral("1"));
    const QCommandLineOption sizesOption(QStringLiteral("sizes"),
                                         QStringLiteral("Board sizes played (default 9,13,19)."),
                                         QStringLiteral("LIST"), QStringLiteral("9,13,19"));
    const QCommandLineOption handicapOption(QStringLiteral("max-handicap"),
                                            QStringLiteral("Largest handicap in stones (default 9)."),
                                            QStringLiteral("N"), QStringLiteral("9"));
    const QCommandLineOption challengeOption(QStringLiteral("challenge"),
                                             QStringLiteral("Challenge the member of this name once it wishes to play."),
                                             QStringLiteral("NAME"));
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Board size of the challenge."),
                                        QStringLiteral("N"));
    const QCommandLineOption reconnectOption(QStringLiteral("reconnect-ms"),
                                             QStringLiteral("Pause before entering the room again (default 2000)."),
                                             QStringLiteral("MS"), QStringLiteral("2000"));
    parser.addOptions({idOption, passwordOption, iniOption, engineOption, engineArgOption, levelOption,
                       maxGamesOption, sizesOption, handicapOption, challengeOption, sizeOption, reconnectOption});
    parser.process(app);

    auto usage = [](const QString& why) {
        say(why);
        return 2;
    };
    if (!parser.isSet(idOption) || !parser.isSet(passwordOption))
        return usage(QStringLiteral("--id and --password-file are required (see --help)"));

    QString why;
    std::optional<std::string> password = readPassword(parser.value(passwordOption), why);
    if (!password) return usage(why);

    const QString iniPath = parser.isSet(iniOption)
                                ? parser.value(iniOption)
                                : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("suiban.ini"));
    const settings::IniFile ini = settings::IniFile::load(iniPath.toStdString());
    const auto login = protocol::splitServerAddress(ini.readString("server", "login", ""));
    const auto room = protocol::splitServerAddress(ini.readString("server", "igo1", ""));
    if (!login || !room) return usage(QStringLiteral("no [server] login and igo1 addresses in ") + iniPath);

    bots::ClubBotOptions options;
    options.id = parser.value(idOption).toStdString();
    options.password = std::move(*password);
    options.loginHost = QString::fromStdString(login->host);
    options.loginPort = QString::fromStdString(login->port);
    options.roomHost = QString::fromStdString(room->host);
    options.roomPort = QString::fromStdString(room->port);
    options.programVersion = protocol::makeVersion(SUIBAN_VERSION_MAJOR, SUIBAN_VERSION_MINOR);
    bool ok = true;
    options.maxGames = parser.value(maxGamesOption).toInt(&ok);
    if (!ok || options.maxGames < 1) return usage(QStringLiteral("--max-games must be 1 or more"));
    options.policy.boardSizes = parseSizes(parser.value(sizesOption), ok);
    if (!ok) return usage(QStringLiteral("--sizes takes board sizes 9, 13 and 19, separated by commas"));
    const int stones = parser.value(handicapOption).toInt(&ok);
    if (!ok || stones < 0 || stones > 9) return usage(QStringLiteral("--max-handicap must be 0..9"));
    options.policy.maxHandicap = stones <= 1 ? 0 : stones - 1;
    if (parser.isSet(challengeOption)) options.challenge = parser.value(challengeOption).toStdString();
    if (parser.isSet(sizeOption)) {
        const int size = parser.value(sizeOption).toInt(&ok);
        if (!ok || (size != 9 && size != 13 && size != 19)) return usage(QStringLiteral("--size must be 9, 13 or 19"));
        options.challengeBoardSize = size;
    }
    const int reconnectMs = parser.value(reconnectOption).toInt(&ok);
    if (!ok || reconnectMs < 0) return usage(QStringLiteral("--reconnect-ms must be 0 or more"));
    options.reconnectDelay = std::chrono::milliseconds(reconnectMs);

    const int level = parser.value(levelOption).toInt(&ok);
    if (!ok || level < 1 || level > 10) return usage(QStringLiteral("--level must be 1..10"));
    const QString engine = parser.value(engineOption);
    const QStringList engineArgs =
        parser.isSet(engineArgOption) ? parser.values(engineArgOption) : bots::gnugoArguments(level);
    if (bots::GtpClient::findProgram(engine).isEmpty())
        say(QStringLiteral("warning: the engine %1 is not installed; games will be resigned").arg(engine));

    static go::SteadyTimeSource clock;
    auto games = [engine, engineArgs](const std::string&) -> std::unique_ptr<bots::BotGame> {
        auto engines = [engine, engineArgs]() -> std::unique_ptr<bots::GoEngine> {
            return std::make_unique<bots::GtpGoEngine>(engine, engineArgs);
        };
        return std::make_unique<bots::GoBotGame>(clock, engines);
    };

    bots::ClubBot bot(std::move(options), games);
    QObject::connect(&bot, &bots::ClubBot::failed, &app, [](const QString& text) {
        say(text);
        QCoreApplication::exit(1);
    });
    QObject::connect(&bot, &bots::ClubBot::note, &app, [](const QString& text) { say(text); });
    QObject::connect(&bot, &bots::ClubBot::roomEntered, &app,
                     [&bot] { say(QStringLiteral("in the room as member %1").arg(bot.memberNumber())); });
    QObject::connect(&bot, &bots::ClubBot::challengeSent, &app,
                     [](const QString& topic) { say(QStringLiteral("challenge sent: ") + topic); });
    QObject::connect(&bot, &bots::ClubBot::gameReleased, &app,
                     [](const QString& topic) { say(QStringLiteral("game closed: ") + topic); });

    // SIGINT and SIGTERM end the program from the event loop.
    if (::pipe(signalPipe) == 0) {
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    }

    bot.start();
    return app.exec();
}
