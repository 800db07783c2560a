// clubbot: a computer member of the club. It logs in with a member ID and the
// password from a file that only its owner may read, enters the Go room (or the
// Shogi room), wishes to play and plays the games it is offered with GNU Go (or
// with a USI engine, Fairy-Stockfish by default).
//
//   clubbot --id ID --password-file FILE [--ini suiban.ini] [--room go|shogi]
//           [--engine PROGRAM] [--engine-arg ARG]... [--max-games N]
//           [--max-handicap N] [--challenge NAME]
//     Go:    [--level N] [--sizes 9,13,19] [--size N]
//     Shogi: [--engine-option NAME=VALUE]... [--think-ms MS] [--depth N]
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
#include "bots/shogibot.h"
#include "shared/protocol/login.h"
#include "shared/settings/inifile.h"

namespace {

// The signal handler writes to index 1 of this pipe; a socket notifier watches index 0 on the
// event loop.
int signalPipe[2] = {-1, -1};

// The handler only writes one byte, which is allowed inside a signal handler. A failed write is
// ignored.
void onSignal(int) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &c, 1);
}

// Messages go to stderr with a prefix and are flushed at once.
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
    // Any group or other bit, even execute alone, rejects the file. Modes 0600 and 0400 pass.
    const QFile::Permissions open = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::WriteOther | QFile::ExeOther;
    if (info.permissions() & open) {
        why = QStringLiteral("the password file may be read by others; make it owner-only (chmod 600): ") + path;
        return std::nullopt;
    }
    QFile file(path);
    // Files over 4096 bytes are refused along with unreadable ones.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 4096) {
        why = QStringLiteral("cannot read the password file: ") + path;
        return std::nullopt;
    }
    // Only the first line is used, with surrounding whitespace trimmed. A password that is only
    // whitespace counts as empty.
    QByteArray line = file.readLine().trimmed();
    if (line.isEmpty()) {
        why = QStringLiteral("the password file is empty: ") + path;
        return std::nullopt;
    }
    std::string password = line.toStdString();
    // The byte copy is zeroed once the string is made.
    line.fill('\0');
    return password;
}

// "9,19" gives {9,19}; "9,,13" skips the empty part and gives {9,13}. "9,10" fails, and an empty
// list also leaves `ok` false.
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
    parser.setApplicationDescription(
        QStringLiteral("A computer member of the club (Go: GNU Go over GTP; Shogi: a USI engine)."));
    parser.addHelpOption();
    const QCommandLineOption idOption(QStringLiteral("id"), QStringLiteral("Member ID."), QStringLiteral("ID"));
    const QCommandLineOption passwordOption(QStringLiteral("password-file"),
                                            QStringLiteral("File whose first line is the password (owner-only)."),
                                            QStringLiteral("FILE"));
    const QCommandLineOption iniOption(QStringLiteral("ini"),
                                       QStringLiteral("Settings file with the [server] addresses (default: suiban.ini "
                                                      "beside the program)."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption roomOption(QStringLiteral("room"), QStringLiteral("The room: go or shogi (default go)."),
                                        QStringLiteral("ROOM"), QStringLiteral("go"));
    const QCommandLineOption engineOption(
        QStringLiteral("engine"), QStringLiteral("The engine: GTP in the Go room (default gnugo), USI in the Shogi "
                                                 "room (default fairy-stockfish)."),
        QStringLiteral("PROGRAM"));
    const QCommandLineOption engineArgOption(
        QStringLiteral("engine-arg"),
        QStringLiteral("An argument for the engine; when given, replaces GNU Go's arguments (repeatable)."),
        QStringLiteral("ARG"));
    const QCommandLineOption engineSetOption(
        QStringLiteral("engine-option"),
        QStringLiteral("Shogi: a USI option set before the games, NAME=VALUE (repeatable; default for "
                       "Fairy-Stockfish: UCI_Variant=shogi)."),
        QStringLiteral("NAME=VALUE"));
    const QCommandLineOption thinkOption(
        QStringLiteral("think-ms"), QStringLiteral("Shogi: the longest thought for a move (default 10000)."),
        QStringLiteral("MS"), QStringLiteral("10000"));
    const QCommandLineOption depthOption(QStringLiteral("depth"),
                                         QStringLiteral("Shogi: search to this depth (\"go depth N\") in place of "
                                                        "the time, for engines that know it."),
                                         QStringLiteral("N"));
    const QCommandLineOption levelOption(QStringLiteral("level"), QStringLiteral("GNU Go's level, 1..10 (default 5)."),
                                         QStringLiteral("N"), QStringLiteral("5"));
    const QCommandLineOption maxGamesOption(QStringLiteral("max-games"),
                                            QStringLiteral("Games played at once (default 1)."), QStringLiteral("N"),
                                            QStringLiteral("1"));
    const QCommandLineOption sizesOption(QStringLiteral("sizes"),
                                         QStringLiteral("Board sizes played (default 9,13,19)."),
                                         QStringLiteral("LIST"), QStringLiteral("9,13,19"));
    const QCommandLineOption handicapOption(
        QStringLiteral("max-handicap"),
        QStringLiteral("Largest handicap: Go, in stones (default 9); Shogi, 0 平手 .. 7 六枚落ち (default 7)."),
        QStringLiteral("N"));
    const QCommandLineOption challengeOption(QStringLiteral("challenge"),
                                             QStringLiteral("Challenge the member of this name once it wishes to play."),
                                             QStringLiteral("NAME"));
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Board size of the challenge."),
                                        QStringLiteral("N"));
    const QCommandLineOption reconnectOption(QStringLiteral("reconnect-ms"),
                                             QStringLiteral("Pause before entering the room again (default 2000)."),
                                             QStringLiteral("MS"), QStringLiteral("2000"));
    parser.addOptions({idOption, passwordOption, iniOption, roomOption, engineOption, engineArgOption,
                       engineSetOption, thinkOption, depthOption, levelOption, maxGamesOption, sizesOption,
                       handicapOption, challengeOption, sizeOption, reconnectOption});
    parser.process(app);

    // Every usage error prints its reason and exits with status 2.
    auto usage = [](const QString& why) {
        say(why);
        return 2;
    };
    if (!parser.isSet(idOption) || !parser.isSet(passwordOption))
        return usage(QStringLiteral("--id and --password-file are required (see --help)"));

    QString why;
    std::optional<std::string> password = readPassword(parser.value(passwordOption), why);
    if (!password) return usage(why);

    // Without --ini, suiban.ini is looked for in the executable's directory, not the working
    // directory.
    const QString iniPath = parser.isSet(iniOption)
                                ? parser.value(iniOption)
                                : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("suiban.ini"));
    const QString roomName = parser.value(roomOption);
    if (roomName != QStringLiteral("go") && roomName != QStringLiteral("shogi"))
        return usage(QStringLiteral("--room must be go or shogi"));
    const bool shogiRoom = roomName == QStringLiteral("shogi");
    // The room decides which [server] key supplies the room address.
    const char* roomKey = shogiRoom ? "darido1" : "igo1";

    const settings::IniFile ini = settings::IniFile::load(iniPath.toStdString());
    const auto login = protocol::splitServerAddress(ini.readString("server", "login", ""));
    const auto room = protocol::splitServerAddress(ini.readString("server", roomKey, ""));
    // A missing or unsplittable login or room address stops the program before any connection.
    if (!login || !room)
        return usage(QStringLiteral("no [server] login and %1 addresses in ").arg(QLatin1String(roomKey)) + iniPath);

    bots::ClubBotOptions options;
    options.id = parser.value(idOption).toStdString();
    options.room = shogiRoom ? lobby::Room::Shogi : lobby::Room::Go;
    options.password = std::move(*password);
    options.loginHost = QString::fromStdString(login->host);
    options.loginPort = QString::fromStdString(login->port);
    options.roomHost = QString::fromStdString(room->host);
    options.roomPort = QString::fromStdString(room->port);
    // The version comes from build-time macros.
    options.programVersion = protocol::makeVersion(SUIBAN_VERSION_MAJOR, SUIBAN_VERSION_MINOR);
    bool ok = true;
    // The value is always parsed because it has a default of "1".
    options.maxGames = parser.value(maxGamesOption).toInt(&ok);
    if (!ok || options.maxGames < 1) return usage(QStringLiteral("--max-games must be 1 or more"));
    options.policy.boardSizes = parseSizes(parser.value(sizesOption), ok);
    if (!ok) return usage(QStringLiteral("--sizes takes board sizes 9, 13 and 19, separated by commas"));
    if (shogiRoom) {
        // The Shogi handicaps as the conditions page lists them.
        const int handicap = parser.isSet(handicapOption) ? parser.value(handicapOption).toInt(&ok) : 7;
        if (!ok || handicap < 0 || handicap > 7) return usage(QStringLiteral("--max-handicap must be 0..7 in Shogi"));
        options.policy.maxHandicap = handicap;
    } else {
        const int stones = parser.isSet(handicapOption) ? parser.value(handicapOption).toInt(&ok) : 9;
        if (!ok || stones < 0 || stones > 9) return usage(QStringLiteral("--max-handicap must be 0..9"));
        // Stones become the stored value as 0 or 1 giving 0, otherwise stones minus 1: 9 stones
        // store 8 and 2 stones store 1.
        options.policy.maxHandicap = stones <= 1 ? 0 : stones - 1;
    }
    if (parser.isSet(challengeOption)) options.challenge = parser.value(challengeOption).toStdString();
    if (parser.isSet(sizeOption)) {
        const int size = parser.value(sizeOption).toInt(&ok);
        // --size is checked against the same three sizes as --sizes.
        if (!ok || (size != 9 && size != 13 && size != 19)) return usage(QStringLiteral("--size must be 9, 13 or 19"));
        options.challengeBoardSize = size;
    }
    const int reconnectMs = parser.value(reconnectOption).toInt(&ok);
    if (!ok || reconnectMs < 0) return usage(QStringLiteral("--reconnect-ms must be 0 or more"));
    // 0 is allowed, giving no pause.
    options.reconnectDelay = std::chrono::milliseconds(reconnectMs);

    const int level = parser.value(levelOption).toInt(&ok);
    // The level is checked in both rooms, though only the Go branch passes it to the engine.
    if (!ok || level < 1 || level > 10) return usage(QStringLiteral("--level must be 1..10"));
    // An explicit --engine wins; otherwise the room picks the default program.
    const QString engine = parser.isSet(engineOption) ? parser.value(engineOption)
                           : shogiRoom                ? QStringLiteral("fairy-stockfish")
                                                      : QStringLiteral("gnugo");
    // A program that cannot be found only prints a warning; the bot still starts.
    if (bots::GtpClient::findProgram(engine).isEmpty())
        say(QStringLiteral("warning: the engine %1 is not installed; games will be resigned").arg(engine));

    bots::UsiSettings usi;
    // Fairy-Stockfish plays many variants: Shogi is asked for by name.
    if (!parser.isSet(engineSetOption) && QFileInfo(engine).fileName() == QStringLiteral("fairy-stockfish"))
        usi.options.emplace_back("UCI_Variant", "shogi");
    for (const QString& item : parser.values(engineSetOption)) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        // A missing '=' (index -1) or an empty name ("=x") is rejected. An empty value is kept.
        if (eq <= 0) return usage(QStringLiteral("--engine-option takes NAME=VALUE"));
        // Name and value are trimmed separately: "Hash = 64" gives ("Hash", "64").
        usi.options.emplace_back(item.left(eq).trimmed().toStdString(), item.mid(eq + 1).trimmed().toStdString());
    }
    if (parser.isSet(depthOption)) {
        const int depth = parser.value(depthOption).toInt(&ok);
        if (!ok || depth < 1 || depth > 64) return usage(QStringLiteral("--depth must be 1..64"));
        usi.depth = depth;
    }
    bots::ShogiBotSettings shogiSettings;
    const int thinkMs = parser.value(thinkOption).toInt(&ok);
    // The default 10000 always parses, so only an explicit value below 100 fails here.
    if (!ok || thinkMs < 100) return usage(QStringLiteral("--think-ms must be 100 or more"));
    shogiSettings.longestThought = std::chrono::milliseconds(thinkMs);
    // The shortest thought is clamped so it never exceeds the longest.
    shogiSettings.shortestThought = std::min(shogiSettings.shortestThought, shogiSettings.longestThought);

    // Static storage keeps the clock alive for every game, and lets the factory lambdas use it
    // without capturing it.
    static go::SteadyTimeSource clock;
    // The bot calls this factory once per game; the string it passes is ignored by both branches.
    std::function<std::unique_ptr<bots::BotGame>(const std::string&)> games;
    if (shogiRoom) {
        const QStringList engineArgs = parser.values(engineArgOption);
        // Each game gets its own engine factory, so every engine is a separate process made by
        // that game.
        games = [engine, engineArgs, usi, shogiSettings](const std::string&) -> std::unique_ptr<bots::BotGame> {
            auto engines = [engine, engineArgs, usi]() -> std::unique_ptr<bots::ShogiEngine> {
                return std::make_unique<bots::UsiShogiEngine>(engine, engineArgs, usi);
            };
            return std::make_unique<bots::ShogiBotGame>(clock, engines, shogiSettings);
        };
    } else {
        // Any --engine-arg replaces GNU Go's level arguments entirely, so --level has no effect
        // then.
        const QStringList engineArgs =
            parser.isSet(engineArgOption) ? parser.values(engineArgOption) : bots::gnugoArguments(level);
        games = [engine, engineArgs](const std::string&) -> std::unique_ptr<bots::BotGame> {
            auto engines = [engine, engineArgs]() -> std::unique_ptr<bots::GoEngine> {
                return std::make_unique<bots::GtpGoEngine>(engine, engineArgs);
            };
            return std::make_unique<bots::GoBotGame>(clock, engines);
        };
    }

    bots::ClubBot bot(std::move(options), games);
    // A failure of the bot prints its text and ends the program with status 1.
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
        // Quitting makes `app.exec()` return, so the program ends through normal destruction.
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    }

    // The bot is started before the event loop runs; its work proceeds inside `exec`.
    bot.start();
    return app.exec();
}
