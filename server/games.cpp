#include "server/games.h"

#include <sqlite3.h>

#include <QDateTime>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "shared/protocol/memberrecord.h"
#include "shared/records/proplist.h"

namespace club {

namespace {

using Millis = std::chrono::milliseconds;

// A board that goes away during play without a result (a crash: closing a board
// by hand resigns first) is opened again this many times per player and game.
constexpr int kMaxBoardReopens = 3;

// Bounds on what a game keeps and passes on. The boards' own texts are far
// shorter: a header is a few hundred bytes, a move node under a hundred.
constexpr std::size_t kMaxHeader = 4096;
constexpr std::size_t kMaxMoveText = 1024;
constexpr std::size_t kMaxMovesPerRound = 4000;
constexpr std::size_t kMaxChatText = 1024;
constexpr std::size_t kMaxCommandText = 1024;

// The game tables live beside the members in the same file, so that a result
// and the standings it changes are written in one transaction. They are created
// when missing; the members' schema version does not cover them.
constexpr const char* kGameSchema = R"sql(
CREATE TABLE IF NOT EXISTS games(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  room INTEGER NOT NULL,
  topic TEXT NOT NULL,
  black INTEGER NOT NULL,
  white INTEGER NOT NULL,
  header TEXT NOT NULL,
  black_rating INTEGER NOT NULL, black_wins INTEGER NOT NULL, black_losses INTEGER NOT NULL,
  white_rating INTEGER NOT NULL, white_wins INTEGER NOT NULL, white_losses INTEGER NOT NULL,
  round INTEGER NOT NULL DEFAULT 0,
  replay TEXT NOT NULL DEFAULT '',
  started INTEGER NOT NULL DEFAULT 0,
  result TEXT NOT NULL DEFAULT '',
  reason TEXT NOT NULL DEFAULT '',
  closed INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL DEFAULT (datetime('now')),
  finished_at TEXT
);
CREATE INDEX IF NOT EXISTS games_open ON games(room, closed);
CREATE TABLE IF NOT EXISTS game_moves(
  game INTEGER NOT NULL REFERENCES games(id),
  seq INTEGER NOT NULL,
  round INTEGER NOT NULL,
  subtype INTEGER NOT NULL,
  player INTEGER NOT NULL,
  text TEXT NOT NULL,
  nm TEXT, bl TEXT, wl TEXT, ob TEXT, ow TEXT,
  at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%f', 'now')),
  PRIMARY KEY(game, seq)
);
CREATE TABLE IF NOT EXISTS game_spectators(
  game INTEGER NOT NULL REFERENCES games(id),
  member INTEGER NOT NULL,
  joined_at TEXT NOT NULL DEFAULT (datetime('now')),
  left_at TEXT
);
CREATE TABLE IF NOT EXISTS game_claims(
  game INTEGER NOT NULL REFERENCES games(id),
  member INTEGER NOT NULL,
  claim TEXT NOT NULL,
  value INTEGER NOT NULL,
  at TEXT NOT NULL DEFAULT (datetime('now'))
);
)sql";

// --- Small helpers ------------------------------------------------------------------

double oleNow() {
    QDateTime now = QDateTime::currentDateTime();
    qint64 localMs = now.toMSecsSinceEpoch() + static_cast<qint64>(now.offsetFromUtc()) * 1000;
    return protocol::toOleDate(protocol::WallTime(std::chrono::milliseconds(localMs)));
}

// The lines of a command text (CR LF or LF); a final line break makes no line.
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        std::size_t stop = end;
        if (stop > start && text[stop - 1] == '\r') --stop;
        lines.emplace_back(text.substr(start, stop - start));
        start = next;
    }
    return lines;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

std::optional<std::int32_t> parseNumber(std::string_view text) { return protocol::parseInt32(protocol::trimmed(text)); }

template <class Frame>
std::string bytes(const Frame& frame) {
    return protocol::encode(frame);
}

// --- Results and claims -------------------------------------------------------------

enum class Outcome : std::uint8_t { Undecided, BlackWins, WhiteWins, Draw, NoResult };

const char* outcomeCode(Outcome o) {
    switch (o) {
    case Outcome::BlackWins: return "B";
    case Outcome::WhiteWins: return "W";
    case Outcome::Draw: return "D";
    case Outcome::NoResult: return "-";
    case Outcome::Undecided: break;
    }
    return "";
}

Outcome winnerOutcome(int seat) { return seat == 0 ? Outcome::BlackWins : Outcome::WhiteWins; }

// What a player's lobby says about the result: its own record after the game
// (type 13) read against the standing the game started with, and the value byte
// of the result frame (0 for a win, a loss or a draw its board reported as
// settled; 1 for a win claimed after the opponent's disconnection, or a word
// the lobby did not know).
enum class Claim : std::uint8_t { None, Win, WinAfterDisconnection, Loss, Draw, Other, Nonsense, Unknown };

const char* claimName(Claim c) {
    switch (c) {
    case Claim::None: return "";
    case Claim::Win: return "WIN";
    case Claim::WinAfterDisconnection: return "WIN-ERR";
    case Claim::Loss: return "LOOSE";
    case Claim::Draw: return "DRAW";
    case Claim::Other: return "OTHER";
    case Claim::Nonsense: return "NONSENSE";
    case Claim::Unknown: return "UNKNOWN";
    }
    return "";
}

Claim claimFromName(std::string_view name) {
    for (Claim c : {Claim::Win, Claim::WinAfterDisconnection, Claim::Loss, Claim::Draw, Claim::Other,
                    Claim::Nonsense, Claim::Unknown})
        if (name == claimName(c)) return c;
    return Claim::None;
}

bool claimsWin(Claim c) { return c == Claim::Win || c == Claim::WinAfterDisconnection; }

Claim readClaim(const std::optional<protocol::MemberRecord>& record, const GameStanding& before, std::uint8_t value,
                bool go) {
    if (!record) return Claim::Unknown;
    auto wl = protocol::parseWinsLosses(go ? record->goRecord : record->shogiRecord);
    if (!wl) return Claim::Nonsense;
    const std::int64_t wins = wl->wins, losses = wl->losses;
    const std::int64_t rating = go ? record->goRating : record->shogiRating;
    const std::int64_t w0 = before.wins, l0 = before.losses, r0 = before.rating;
    if (wins == w0 + 1 && losses == l0 && rating == r0 + 1)
        return value == 1 ? Claim::WinAfterDisconnection : Claim::Win;
    if (wins == w0 && losses == l0 + 1 && rating == r0 - 1) return Claim::Loss;
    if (wins == w0 && losses == l0 && rating == r0) return value == 0 ? Claim::Draw : Claim::Other;
    return Claim::Nonsense;
}

// --- The game tables ----------------------------------------------------------------

// Resets a statement whatever path leaves the scope.
struct Reset {
    sqlite3_stmt* s;
    ~Reset() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

void bindText(sqlite3_stmt* s, int i, std::string_view t) {
    sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}
void bindOptionalText(sqlite3_stmt* s, int i, std::string_view t) {
    if (t.empty())
        sqlite3_bind_null(s, i);
    else
        bindText(s, i, t);
}
std::string columnText(sqlite3_stmt* s, int i) {
    const unsigned char* t = sqlite3_column_text(s, i);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(s, i)))
             : std::string();
}

struct StoredMove {
    std::int64_t seq = 0;
    std::uint8_t subtype = 0;
    std::int32_t player = 0;
    std::string text;
};

struct StoredGame {
    std::int64_t id = 0;
    std::string topic;
    std::int32_t players[2] = {0, 0};
    std::string header;
    GameStanding before[2];
    int round = 0;
    std::string replay;
    bool started = false;
    std::vector<StoredMove> moves;  // of the current round
    std::int64_t lastSeq = 0;
    std::vector<std::pair<std::int32_t, Claim>> claims;
};

class Archive {
public:
    explicit Archive(sqlite3* db) : db_(db) {}
    ~Archive() {
        for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool open(std::string* error) {
        if (!db_) {
            if (error) *error = "no database";
            return false;
        }
        char* msg = nullptr;
        if (sqlite3_exec(db_, kGameSchema, nullptr, nullptr, &msg) != SQLITE_OK) {
            if (error) *error = msg ? msg : "sqlite error";
            sqlite3_free(msg);
            return false;
        }
        struct Item {
            sqlite3_stmt** target;
            const char* sql;
        } items[] = {
            {&insertGame_,
             "INSERT INTO games(room, topic, black, white, header, black_rating, black_wins, black_losses, "
             "white_rating, white_wins, white_losses) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"},
            {&insertMove_,
             "INSERT INTO game_moves(game, seq, round, subtype, player, text, nm, bl, wl, ob, ow) "
             "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"},
            {&setStarted_, "UPDATE games SET started = 1 WHERE id = ?1"},
            {&setRound_, "UPDATE games SET round = ?2, replay = ?3 WHERE id = ?1"},
            {&setResult_,
             "UPDATE games SET result = ?2, reason = ?3, finished_at = datetime('now') WHERE id = ?1 AND result = ''"},
            {&close_, "UPDATE games SET closed = 1 WHERE id = ?1"},
            {&addSpectator_, "INSERT INTO game_spectators(game, member) VALUES(?1, ?2)"},
            {&spectatorLeft_,
             "UPDATE game_spectators SET left_at = datetime('now') WHERE game = ?1 AND member = ?2 AND left_at IS NULL"},
            {&addClaim_, "INSERT INTO game_claims(game, member, claim, value) VALUES(?1, ?2, ?3, ?4)"},
            {&loadGames_,
             "SELECT id, topic, black, white, header, black_rating, black_wins, black_losses, white_rating, "
             "white_wins, white_losses, round, replay, started, result FROM games WHERE room = ?1 AND closed = 0 "
             "ORDER BY id"},
            {&loadMoves_,
             "SELECT seq, subtype, player, text FROM game_moves WHERE game = ?1 AND round = ?2 ORDER BY seq"},
            {&lastSeq_, "SELECT coalesce(max(seq), 0) FROM game_moves WHERE game = ?1"},
            {&loadClaims_, "SELECT member, claim FROM game_claims WHERE game = ?1 ORDER BY rowid"},
            {&closeSpectators_,
             "UPDATE game_spectators SET left_at = datetime('now') WHERE left_at IS NULL AND "
             "game IN (SELECT id FROM games WHERE room = ?1)"},
            {&begin_, "BEGIN IMMEDIATE"},
            {&commit_, "COMMIT"},
            {&rollback_, "ROLLBACK"},
        };
        for (const Item& item : items) {
            if (sqlite3_prepare_v3(db_, item.sql, -1, SQLITE_PREPARE_PERSISTENT, item.target, nullptr) != SQLITE_OK) {
                if (error) *error = sqlite3_errmsg(db_);
                return false;
            }
            statements_.push_back(*item.target);
        }
        return true;
    }

    std::int64_t insertGame(std::uint8_t room, const std::string& topic, const std::int32_t players[2],
                            const std::string& header, const GameStanding before[2]) {
        sqlite3_stmt* s = insertGame_;
        Reset reset{s};
        sqlite3_bind_int(s, 1, room);
        bindText(s, 2, topic);
        sqlite3_bind_int(s, 3, players[0]);
        sqlite3_bind_int(s, 4, players[1]);
        bindText(s, 5, header);
        for (int i = 0; i < 2; ++i) {
            sqlite3_bind_int(s, 6 + 3 * i, before[i].rating);
            sqlite3_bind_int(s, 7 + 3 * i, before[i].wins);
            sqlite3_bind_int(s, 8 + 3 * i, before[i].losses);
        }
        if (sqlite3_step(s) != SQLITE_DONE) return 0;
        return sqlite3_last_insert_rowid(db_);
    }

    bool insertMove(std::int64_t game, std::int64_t seq, int round, const StoredMove& m,
                    const records::PropertyList& props) {
        sqlite3_stmt* s = insertMove_;
        Reset reset{s};
        sqlite3_bind_int64(s, 1, game);
        sqlite3_bind_int64(s, 2, seq);
        sqlite3_bind_int(s, 3, round);
        sqlite3_bind_int(s, 4, m.subtype);
        sqlite3_bind_int(s, 5, m.player);
        bindText(s, 6, m.text);
        const char* clocks[] = {"NM", "BL", "WL", "OB", "OW"};
        for (int i = 0; i < 5; ++i) bindOptionalText(s, 7 + i, records::PropertyValueView(props, clocks[i]));
        return sqlite3_step(s) == SQLITE_DONE;
    }

    bool setStarted(std::int64_t game) {
        Reset reset{setStarted_};
        sqlite3_bind_int64(setStarted_, 1, game);
        return sqlite3_step(setStarted_) == SQLITE_DONE;
    }

    bool setRound(std::int64_t game, int round, const std::string& replay) {
        Reset reset{setRound_};
        sqlite3_bind_int64(setRound_, 1, game);
        sqlite3_bind_int(setRound_, 2, round);
        bindText(setRound_, 3, replay);
        return sqlite3_step(setRound_) == SQLITE_DONE;
    }

    // True when this call set the result (a game gets one result only).
    bool setResult(std::int64_t game, const char* code, const std::string& reason) {
        Reset reset{setResult_};
        sqlite3_bind_int64(setResult_, 1, game);
        bindText(setResult_, 2, code);
        bindText(setResult_, 3, reason);
        return sqlite3_step(setResult_) == SQLITE_DONE && sqlite3_changes(db_) == 1;
    }

    bool close(std::int64_t game) {
        Reset reset{close_};
        sqlite3_bind_int64(close_, 1, game);
        return sqlite3_step(close_) == SQLITE_DONE;
    }

    void addSpectator(std::int64_t game, std::int32_t member) {
        Reset reset{addSpectator_};
        sqlite3_bind_int64(addSpectator_, 1, game);
        sqlite3_bind_int(addSpectator_, 2, member);
        sqlite3_step(addSpectator_);
    }

    void spectatorLeft(std::int64_t game, std::int32_t member) {
        Reset reset{spectatorLeft_};
        sqlite3_bind_int64(spectatorLeft_, 1, game);
        sqlite3_bind_int(spectatorLeft_, 2, member);
        sqlite3_step(spectatorLeft_);
    }

    void addClaim(std::int64_t game, std::int32_t member, Claim claim, std::uint8_t value) {
        Reset reset{addClaim_};
        sqlite3_bind_int64(addClaim_, 1, game);
        sqlite3_bind_int(addClaim_, 2, member);
        bindText(addClaim_, 3, claimName(claim));
        sqlite3_bind_int(addClaim_, 4, value);
        sqlite3_step(addClaim_);
    }

    bool begin() {
        Reset reset{begin_};
        return sqlite3_step(begin_) == SQLITE_DONE;
    }
    bool commit() {
        Reset reset{commit_};
        return sqlite3_step(commit_) == SQLITE_DONE;
    }
    void rollback() {
        Reset reset{rollback_};
        sqlite3_step(rollback_);
    }

    // The games of a room that were not closed. Games that already have a
    // result are closed here: their boards went with the connections.
    std::vector<StoredGame> loadOpen(std::uint8_t room) {
        std::vector<StoredGame> games;
        std::vector<std::int64_t> finished;
        {
            Reset reset{loadGames_};
            sqlite3_bind_int(loadGames_, 1, room);
            while (sqlite3_step(loadGames_) == SQLITE_ROW) {
                sqlite3_stmt* s = loadGames_;
                if (!columnText(s, 14).empty()) {
                    finished.push_back(sqlite3_column_int64(s, 0));
                    continue;
                }
                StoredGame g;
                g.id = sqlite3_column_int64(s, 0);
                g.topic = columnText(s, 1);
                g.players[0] = sqlite3_column_int(s, 2);
                g.players[1] = sqlite3_column_int(s, 3);
                g.header = columnText(s, 4);
                for (int i = 0; i < 2; ++i) {
                    g.before[i].rating = sqlite3_column_int(s, 5 + 3 * i);
                    g.before[i].wins = sqlite3_column_int(s, 6 + 3 * i);
                    g.before[i].losses = sqlite3_column_int(s, 7 + 3 * i);
                }
                g.round = sqlite3_column_int(s, 11);
                g.replay = columnText(s, 12);
                g.started = sqlite3_column_int(s, 13) != 0;
                games.push_back(std::move(g));
            }
        }
        for (std::int64_t id : finished) close(id);
        for (StoredGame& g : games) {
            {
                Reset reset{loadMoves_};
                sqlite3_bind_int64(loadMoves_, 1, g.id);
                sqlite3_bind_int(loadMoves_, 2, g.round);
                while (sqlite3_step(loadMoves_) == SQLITE_ROW) {
                    StoredMove m;
                    m.seq = sqlite3_column_int64(loadMoves_, 0);
                    m.subtype = static_cast<std::uint8_t>(sqlite3_column_int(loadMoves_, 1));
                    m.player = sqlite3_column_int(loadMoves_, 2);
                    m.text = columnText(loadMoves_, 3);
                    g.moves.push_back(std::move(m));
                }
            }
            {
                Reset reset{lastSeq_};
                sqlite3_bind_int64(lastSeq_, 1, g.id);
                if (sqlite3_step(lastSeq_) == SQLITE_ROW) g.lastSeq = sqlite3_column_int64(lastSeq_, 0);
            }
            {
                Reset reset{loadClaims_};
                sqlite3_bind_int64(loadClaims_, 1, g.id);
                while (sqlite3_step(loadClaims_) == SQLITE_ROW)
                    g.claims.emplace_back(sqlite3_column_int(loadClaims_, 0),
                                          claimFromName(columnText(loadClaims_, 1)));
            }
        }
        {
            Reset reset{closeSpectators_};
            sqlite3_bind_int(closeSpectators_, 1, room);
            sqlite3_step(closeSpectators_);
        }
        return games;
    }

private:
    sqlite3* db_;
    std::vector<sqlite3_stmt*> statements_;
    sqlite3_stmt* insertGame_ = nullptr;
    sqlite3_stmt* insertMove_ = nullptr;
    sqlite3_stmt* setStarted_ = nullptr;
    sqlite3_stmt* setRound_ = nullptr;
    sqlite3_stmt* setResult_ = nullptr;
    sqlite3_stmt* close_ = nullptr;
    sqlite3_stmt* addSpectator_ = nullptr;
    sqlite3_stmt* spectatorLeft_ = nullptr;
    sqlite3_stmt* addClaim_ = nullptr;
    sqlite3_stmt* loadGames_ = nullptr;
    sqlite3_stmt* loadMoves_ = nullptr;
    sqlite3_stmt* lastSeq_ = nullptr;
    sqlite3_stmt* loadClaims_ = nullptr;
    sqlite3_stmt* closeSpectators_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
};

// --- Games in memory ----------------------------------------------------------------

struct Seat {
    std::int32_t number = 0;
    std::string name;
    GameStanding before;       // the standing the game started with
    bool present = false;      // in the room
    Millis awaySince{0};       // since when absent (or its board gone)
    bool ready = false;        // its board said ONEGAISHIMASU since it was (re)opened
    bool boardClosed = false;  // its board closed (type 22, subtype 15)
    bool awayWhenDecided = false;
    Claim claim = Claim::None;
    int reopened = 0;
    std::string question;      // the kind of an open question this player asked
    bool replayAgreed = false; // the opponent accepted this player's REGAME
};

struct Watcher {
    std::int32_t number = 0;
    std::string name;
    bool saidGoodbye = false;  // its board's own "LOOK -1" went out
};

// The prisoners of a Go game, from the counters of the stone nodes ("C[b,w,0,0]"),
// and whether the dead-stone step was reached. A take-back removes the asking
// side's last stone node and everything after it, as the boards do.
struct GoTrack {
    struct Stone {
        char colour = 'B';
        std::int32_t black = 0, white = 0;
    };
    std::vector<Stone> stones;
    bool counting = false;

    void apply(const records::PropertyList& p) {
        std::string_view c = records::PropertyValueView(p, "C");
        if (c == "_2") counting = true;
        char colour = 0;
        std::string_view point;
        if (records::HasProperty(p, "B")) {
            colour = 'B';
            point = records::PropertyValueView(p, "B");
        } else if (records::HasProperty(p, "W")) {
            colour = 'W';
            point = records::PropertyValueView(p, "W");
        }
        if (!colour) return;
        if (equalsNoCase(point, "ZA")) {
            for (std::size_t i = stones.size(); i-- > 0;) {
                if (stones[i].colour == colour) {
                    stones.resize(i);
                    break;
                }
            }
            return;
        }
        std::size_t comma = c.find(',');
        if (comma == std::string_view::npos) return;
        std::size_t second = c.find(',', comma + 1);
        auto b = parseNumber(c.substr(0, comma));
        auto w = parseNumber(c.substr(comma + 1, second == std::string_view::npos ? c.npos : second - comma - 1));
        if (b && w) stones.push_back({colour, *b, *w});
    }
};

struct GameState {
    std::int64_t id = 0;
    std::string topic;
    std::string header;
    Seat seats[2];  // Black, White
    int round = 0;
    std::string replay;  // "RE[n]" of a replayed round
    std::vector<StoredMove> moves;
    std::int64_t lastSeq = 0;
    bool started = false;       // STARTGAME went out
    bool startPending = true;   // STARTGAME goes out once both boards are ready
    bool resume = false;        // ... followed by RTGAME: the game goes on
    Outcome outcome = Outcome::Undecided;
    std::vector<Watcher> watchers;
    // From the header.
    int boardSize = 19;
    double komi = 0;
    std::string headerBL, headerWL;
    // From the moves of this round.
    GoTrack go;
    std::string bl, wl, ob, ow, nm;

    bool decided() const { return outcome != Outcome::Undecided; }
    int seatOf(std::int32_t member) const {
        if (seats[0].number == member) return 0;
        if (seats[1].number == member) return 1;
        return -1;
    }
    Watcher* watcher(std::int32_t member) {
        for (Watcher& w : watchers)
            if (w.number == member) return &w;
        return nullptr;
    }
};

char letterOf(int seat) { return seat == 0 ? 'B' : 'W'; }

}  // namespace

// --- The service ----------------------------------------------------------------------

struct GameService::Impl {
    Impl(std::uint8_t roomKind, MemberStore& store, GameHost& host, Millis wait)
        : roomKind(roomKind),
          go(roomKind != protocol::kRoomShogi),
          gameKind(go ? Game::Go : Game::Shogi),
          store(store),
          host(host),
          reconnectWait(wait),
          archive(store.connection()) {
        clock = [] {
            return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
        };
        std::string error;
        ready = archive.open(&error);
        if (!ready) {
            std::fprintf(stderr, "clubd: room %d cannot keep games: %s\n", roomKind, error.c_str());
            return;
        }
        for (StoredGame& stored : archive.loadOpen(roomKind)) restore(std::move(stored));
    }

    std::uint8_t roomKind;
    bool go;
    Game gameKind;
    MemberStore& store;
    GameHost& host;
    Millis reconnectWait;
    Archive archive;
    bool ready = false;
    GameClock clock;

    std::map<std::int64_t, std::unique_ptr<GameState>> games;  // by id: in order of registration
    std::unordered_map<std::string, GameState*> byTopic;
    std::unordered_map<std::int32_t, protocol::MemberRecord> claimedRecords;  // type 13 waiting for its result frame
    struct Ending {
        std::string topic;
        std::string notice;
    };
    std::unordered_multimap<std::int32_t, Ending> endings;  // told when the player comes back

    // Entry points run one at a time: sending may drop a slow member, whose exit
    // then waits until the current step is finished.
    bool busy = false;
    std::vector<std::function<void()>> deferred;

    template <class F>
    void run(F&& step) {
        if (busy) {
            deferred.emplace_back(std::forward<F>(step));
            return;
        }
        busy = true;
        step();
        while (!deferred.empty()) {
            auto next = std::move(deferred.front());
            deferred.erase(deferred.begin());
            next();
        }
        busy = false;
    }

    Millis now() const { return clock(); }

    // --- Sending ---

    void send(std::int32_t member, const std::string& frame) {
        if (host.present(member)) host.sendTo(member, frame);
    }

    void notice(std::int32_t member, const std::string& text) {
        protocol::MemberMessage m;
        m.subtype = protocol::member_subtype::kNotice;
        m.text = text;
        send(member, bytes(protocol::FromMember{0, oleNow(), m}));
    }

    // To both players and every spectator, except `except`.
    void toAll(GameState& g, const std::string& frame, std::int32_t except = 0) {
        for (const Seat& s : g.seats)
            if (s.number != except && s.present) send(s.number, frame);
        for (const Watcher& w : g.watchers)
            if (w.number != except) send(w.number, frame);
    }

    void command(GameState& g, std::int32_t member, const std::string& text) {
        send(member, bytes(protocol::GameCommand{g.topic, text}));
    }

    // --- The game text ---

    // Header, replay number and every move of the round: what a board loads to
    // show the game so far. The Go board takes its clocks from the first BL and
    // WL of the text, so the latest ones go in front of the header.
    std::string gameText(const GameState& g) const {
        std::string text;
        if (go && (!g.bl.empty() || !g.wl.empty())) {
            text += ";";
            if (!g.bl.empty()) text += records::WriteProperty("BL", g.bl);
            if (!g.wl.empty()) text += records::WriteProperty("WL", g.wl);
        }
        text += g.header;
        text += g.replay;
        for (const StoredMove& m : g.moves) text += m.text;
        return text;
    }

    std::string stateText(const GameState& g) const {
        std::string s;
        s += records::WriteProperty("NM", g.nm.empty() ? std::string("0") : g.nm);
        s += records::WriteProperty("BL", g.bl.empty() ? g.headerBL : g.bl);
        s += records::WriteProperty("WL", g.wl.empty() ? g.headerWL : g.wl);
        if (!g.ob.empty()) s += records::WriteProperty("OB", g.ob);
        if (!g.ow.empty()) s += records::WriteProperty("OW", g.ow);
        return s;
    }

    void track(GameState& g, const records::PropertyList& p) {
        if (go) g.go.apply(p);
        auto take = [&](const char* name, std::string& into) {
            std::string_view v = records::PropertyValueView(p, name);
            if (!v.empty() && v != "NULL") into = std::string(v);
        };
        take("BL", g.bl);
        take("WL", g.wl);
        take("OB", g.ob);
        take("OW", g.ow);
        take("NM", g.nm);
    }

    void resetRound(GameState& g) {
        g.moves.clear();
        g.go = GoTrack{};
        g.bl.clear();
        g.wl.clear();
        g.ob.clear();
        g.ow.clear();
        g.nm.clear();
        for (Seat& s : g.seats) {
            s.question.clear();
            s.replayAgreed = false;
            s.ready = false;
        }
    }

    void readHeader(GameState& g) {
        records::PropertyList p;
        records::TokenizePropertyList(g.header, p);
        g.boardSize = parseNumber(records::PropertyValueView(p, "SZ")).value_or(19);
        std::string km = records::PropertyValue(p, "KM");
        char* end = nullptr;
        double komi = std::strtod(km.c_str(), &end);
        g.komi = (end && end != km.c_str()) ? komi : 0.0;
        g.headerBL = records::PropertyValue(p, "BL");
        g.headerWL = records::PropertyValue(p, "WL");
        if (g.headerBL == "NULL") g.headerBL.clear();
        if (g.headerWL == "NULL") g.headerWL.clear();
    }

    std::string describe(const GameState& g) const {
        switch (g.outcome) {
        case Outcome::BlackWins: return "「" + g.seats[0].name + "」さんの勝ち";
        case Outcome::WhiteWins: return "「" + g.seats[1].name + "」さんの勝ち";
        case Outcome::Draw: return "引き分け";
        default: return "勝敗なし";
        }
    }

    void add(std::unique_ptr<GameState> g) {
        byTopic[g->topic] = g.get();
        std::int64_t id = g->id;
        games.emplace(id, std::move(g));
    }

    void restore(StoredGame&& s) {
        if (!s.started) {
            // Called off: its boards went with the connections before it began.
            archive.setResult(s.id, outcomeCode(Outcome::NoResult), "the server stopped before the game started");
            archive.close(s.id);
            return;
        }
        if (byTopic.count(s.topic)) {
            archive.close(s.id);
            return;
        }
        auto g = std::make_unique<GameState>();
        g->id = s.id;
        g->topic = s.topic;
        g->header = s.header;
        g->round = s.round;
        g->replay = s.replay;
        g->started = s.started;
        g->lastSeq = s.lastSeq;
        g->startPending = true;
        g->resume = s.started;
        readHeader(*g);
        for (int i = 0; i < 2; ++i) {
            Seat& seat = g->seats[i];
            seat.number = s.players[i];
            seat.name = host.memberName(seat.number);
            seat.before = s.before[i];
            seat.present = false;
            seat.awaySince = now();
        }
        for (auto& [member, claim] : s.claims) {
            int seat = g->seatOf(member);
            if (seat >= 0) g->seats[seat].claim = claim;
        }
        for (StoredMove& m : s.moves) {
            records::PropertyList p;
            records::TokenizePropertyList(m.text, p);
            track(*g, p);
            g->moves.push_back(std::move(m));
        }
        add(std::move(g));
    }

    GameState* find(const std::string& topic) {
        auto it = byTopic.find(topic);
        return it == byTopic.end() ? nullptr : it->second;
    }

    bool playsUndecided(std::int32_t member) const {
        for (const auto& [id, g] : games)
            if (!g->decided() && g->seatOf(member) >= 0) return true;
        return false;
    }

    std::vector<std::int64_t> ids() const {
        std::vector<std::int64_t> out;
        out.reserve(games.size());
        for (const auto& [id, g] : games) out.push_back(id);
        return out;
    }

    GameState* byId(std::int64_t id) {
        auto it = games.find(id);
        return it == games.end() ? nullptr : it->second.get();
    }

    // --- Results ---

    // Books the result of a game, once: the standings of a won game change by
    // one win or loss and one rating point each, in the same transaction that
    // gives the game its result.
    bool decide(GameState& g, Outcome outcome, const std::string& reason) {
        if (g.decided()) return false;
        int winner = outcome == Outcome::BlackWins ? 0 : outcome == Outcome::WhiteWins ? 1 : -1;
        std::optional<GameStanding> after[2];
        if (!archive.begin()) {
            std::fprintf(stderr, "clubd: game %s: cannot start booking\n", g.topic.c_str());
            return false;
        }
        bool ok = true;
        if (winner >= 0) {
            for (int i = 0; i < 2 && ok; ++i) {
                auto member = store.findByNumber(g.seats[i].number);
                if (!member) continue;  // a member removed since: nothing to book for it
                GameStanding st = member->standing(gameKind);
                if (i == winner) {
                    ++st.wins;
                    ++st.rating;
                } else {
                    ++st.losses;
                    --st.rating;
                }
                ok = store.setStanding(g.seats[i].number, gameKind, st) == StoreStatus::Ok;
                after[i] = st;
            }
        }
        ok = ok && archive.setResult(g.id, outcomeCode(outcome), reason);
        if (!ok || !archive.commit()) {
            archive.rollback();
            std::fprintf(stderr, "clubd: game %s: the result could not be booked\n", g.topic.c_str());
            return false;
        }
        g.outcome = outcome;
        for (Seat& s : g.seats) s.awayWhenDecided = !s.present;
        std::fprintf(stderr, "clubd: game %s: %s (%s)\n", g.topic.c_str(), outcomeCode(outcome), reason.c_str());
        for (int i = 0; i < 2; ++i)
            if (after[i]) host.standingChanged(g.seats[i].number, *after[i]);
        return true;
    }

    // The victory of a player whose opponent lost the connection: what the
    // player's own board reports. The Go board reports it as a draw on 9 and
    // 13 boards.
    Outcome disconnectionVictory(const GameState& g, int seat) const {
        if (go && g.boardSize < 19) return Outcome::Draw;
        return winnerOutcome(seat);
    }

    bool away(const GameState& g, int seat) const { return !g.seats[seat].present; }

    // Ends the game on the server: the result (none, when there was none) is in
    // the records, frame 26 tells every board still attached, and a player who
    // was away when it ended learns of it on coming back.
    void close(GameState& g, const std::string& reason) {
        if (!g.decided()) decide(g, Outcome::NoResult, reason);
        archive.close(g.id);
        const std::string over = bytes(protocol::GameOver{g.topic});
        for (Seat& s : g.seats) {
            if (s.present && !s.boardClosed)
                send(s.number, over);
            else if (s.awayWhenDecided)
                endings.emplace(s.number, Ending{g.topic, awayNotice(g)});
        }
        for (const Watcher& w : g.watchers) {
            send(w.number, over);
            archive.spectatorLeft(g.id, w.number);
        }
        std::int64_t id = g.id;
        byTopic.erase(g.topic);
        games.erase(id);
    }

    std::string awayNotice(const GameState& g) const {
        return "接続が切れている間に対局が終わりました。\r\n結果：" + describe(g);
    }

    // A game whose result stands closes when no board of a player can still
    // show it: each player closed the board or left the room.
    void maybeClose(GameState& g) {
        bool over = g.decided() || (g.seats[0].claim != Claim::None && g.seats[1].claim != Claim::None);
        if (!over) return;
        for (const Seat& s : g.seats)
            if (s.present && !s.boardClosed) return;
        close(g, "the players' claims do not agree");
    }

    // --- Frames ---

    void registerGame(std::int32_t sender, const protocol::RegisterGame& f) {
        auto refuse = [&](const char* why) {
            std::fprintf(stderr, "clubd: room %d refused game %s from member %d: %s\n", roomKind, f.topic.c_str(),
                         sender, why);
            notice(sender, "対局を登録できませんでした。\r\n相手が入室していないか、どちらかが対局中です。");
            if (!find(f.topic)) send(sender, bytes(protocol::GameOver{f.topic}));
        };
        if (!ready) return refuse("no game storage");
        if (f.roomKind != roomKind) return refuse("another room's game");
        if (f.black == f.white) return refuse("one player twice");
        if (f.header.size() > kMaxHeader) return refuse("the header is too long");
        if (sender != f.black && sender != f.white) return refuse("the sender is not a player");
        // The topic names the pair: "IGO" + larger number + "_" + smaller number + counter.
        const std::string prefix =
            "IGO" + std::to_string(std::max(f.black, f.white)) + "_" + std::to_string(std::min(f.black, f.white));
        if (f.topic.size() <= prefix.size() || f.topic.compare(0, prefix.size(), prefix) != 0)
            return refuse("the topic does not name the players");
        if (!host.present(f.black) || !host.present(f.white)) return refuse("a player is not in the room");
        if (playsUndecided(f.black) || playsUndecided(f.white)) return refuse("a player already plays");
        if (find(f.topic)) return refuse("the topic is in use");

        auto g = std::make_unique<GameState>();
        g->topic = f.topic;
        g->header = f.header;
        readHeader(*g);
        // The boards know their colour by name: White is the player named PW.
        std::int32_t numbers[2] = {f.black, f.white};
        {
            records::PropertyList p;
            records::TokenizePropertyList(f.header, p);
            std::string pw = records::PropertyValue(p, "PW");
            if (host.memberName(f.black) == pw && host.memberName(f.white) != pw) std::swap(numbers[0], numbers[1]);
        }
        GameStanding before[2];
        for (int i = 0; i < 2; ++i) {
            Seat& s = g->seats[i];
            s.number = numbers[i];
            s.name = host.memberName(s.number);
            s.present = true;
            auto member = store.findByNumber(s.number);
            if (!member) return refuse("a player is not a member");
            s.before = member->standing(gameKind);
            before[i] = s.before;
        }
        g->id = archive.insertGame(roomKind, g->topic, numbers, g->header, before);
        if (g->id == 0) return refuse("the game could not be stored");
        add(std::move(g));
        // A player starts a new game once the board of the last one has
        // closed; a finished game still waiting for that board closes now.
        for (std::int64_t id : ids()) {
            GameState* old = byId(id);
            if (!old || !old->decided()) continue;
            for (std::int32_t n : numbers) {
                int seat = old->seatOf(n);
                if (seat >= 0) old->seats[seat].boardClosed = true;
            }
            maybeClose(*old);
        }
    }

    void listGames(std::int32_t sender) {
        protocol::GameList list;
        for (const auto& [id, g] : games)
            if (!g->decided()) list.games.push_back({g->topic, g->header, stateText(*g)});
        send(sender, bytes(list));
    }

    void ownRecord(std::int32_t sender, const protocol::MemberRecord& record) {
        claimedRecords[sender] = record;
    }

    void traffic(std::int32_t sender, const protocol::GameTraffic& f) {
        namespace st = protocol::game_subtype;
        GameState* g = find(f.topic);
        if (!g && f.subtype == st::kWatch) return notice(sender, "その対局は終了しています。");
        // A lobby back in the room asks to go on with a game the server no
        // longer has: its board closes.
        if (!g && f.subtype == st::kCommand && splitLines(f.text) == std::vector<std::string>{"RECONNECT"})
            return send(sender, bytes(protocol::GameOver{f.topic}));
        if (!g || !f.subtype) return;
        const int seat = g->seatOf(sender);
        Watcher* watcher = g->watcher(sender);
        switch (*f.subtype) {
        case st::kWatch: return watch(*g, sender);
        case st::kChat:
            if ((seat >= 0 || watcher) && f.text.size() <= kMaxChatText) chat(*g, sender, seat < 0, f.text);
            return;
        case st::kCommand:
            if (f.text.size() > kMaxCommandText) return;
            if (seat >= 0) return playerCommand(*g, seat, f.text);
            if (watcher) return watcherCommand(*g, *watcher, f.text);
            return;
        case st::kBoardClosed:
            if (seat >= 0) return boardClosed(*g, seat);
            if (watcher) return stopWatching(*g, sender);
            return;
        default: break;
        }
        if (seat < 0) return;  // the rest is the players' own
        switch (*f.subtype) {
        case st::kReady: return boardReady(*g, seat);
        case st::kMove:
        case st::kMove2: return move(*g, seat, *f.subtype, f.text);
        case st::kRetryGame: return replay(*g, seat, f.text);
        case st::kGameLast: return claim(*g, seat, f.value);
        case st::kCancelled:
            if (!g->started && !g->decided()) close(*g, "the game was called off before it started");
            return;
        default: return;
        }
    }

    void watch(GameState& g, std::int32_t member) {
        if (g.seatOf(member) >= 0) return;
        if (g.decided()) return notice(member, "その対局は終了しています。");
        if (!g.watcher(member)) {
            g.watchers.push_back({member, host.memberName(member), false});
            archive.addSpectator(g.id, member);
        }
        send(member,
             bytes(protocol::WatchStart{g.topic, gameText(g), static_cast<std::int32_t>(g.watchers.size())}));
    }

    void stopWatching(GameState& g, std::int32_t member) {
        auto it = std::find_if(g.watchers.begin(), g.watchers.end(),
                               [&](const Watcher& w) { return w.number == member; });
        if (it == g.watchers.end()) return;
        Watcher gone = *it;
        g.watchers.erase(it);
        archive.spectatorLeft(g.id, member);
        // Its board says goodbye itself when it closes; a lobby that vanished
        // cannot, so the others are told here.
        if (!gone.saidGoodbye)
            toAll(g, bytes(protocol::GameCommand{g.topic, "LOOK\r\n-1\r\n" + gone.name}));
    }

    void chat(GameState& g, std::int32_t sender, bool fromSpectator, const std::string& text) {
        // Everybody of the game, the sender included: a board shows its own line
        // only when it comes back.
        toAll(g, bytes(protocol::GameChat{fromSpectator, g.topic, sender, oleNow(), text}));
    }

    void watcherCommand(GameState& g, Watcher& w, const std::string& text) {
        std::vector<std::string> lines = splitLines(text);
        if (lines.size() < 2 || lines[0] != "LOOK") return;
        auto n = parseNumber(lines[1]);
        if (!n) return;
        if (*n < 0) w.saidGoodbye = true;
        toAll(g, bytes(protocol::GameCommand{g.topic, text}), w.number);
    }

    void relay(GameState& g, int seat, const std::string& text) {
        toAll(g, bytes(protocol::GameCommand{g.topic, text}), g.seats[seat].number);
    }

    // Commands of a player's board (SCORE, TOI, LOOK): passed to the opponent and
    // the spectators when they are the player's to give; what they show about the
    // result is booked.
    void playerCommand(GameState& g, int seat, const std::string& text) {
        std::vector<std::string> lines = splitLines(text);
        if (lines.empty()) return;
        const std::string& word = lines[0];
        const int other = 1 - seat;
        const std::string own(1, letterOf(seat)), opp(1, letterOf(other));
        if (word == "LOOK") {
            if (lines.size() >= 2 && parseNumber(lines[1])) relay(g, seat, text);
            return;
        }
        if (word == "TOI") {
            if (lines.size() < 3) return;
            const std::string& who = lines[1];
            const std::string& kind = lines[2];
            const std::string answer = lines.size() > 3 ? lines[3] : std::string();
            const bool isAnswer = answer == "YES" || answer == "NO";
            // A question or an announcement names the sender; an answer names the asker.
            if (who != (isAnswer ? opp : own)) return;
            if (isAnswer) {
                Seat& asker = g.seats[other];
                const bool asked = asker.question == kind;
                asker.question.clear();
                if (asked && answer == "YES") {
                    if (kind == (go ? "HIKIWAKE" : "DRAW")) decide(g, Outcome::Draw, "draw agreed");
                    if (!go && kind == "REGAME") asker.replayAgreed = true;
                }
            } else if (answer == "?") {
                g.seats[seat].question = kind;
            } else if (go && (kind == "ARIMASEN" || kind == "TIMEOVER")) {
                decide(g, winnerOutcome(other), kind == "ARIMASEN" ? "resignation" : "time-out");
            } else if (go && kind == "ARIMASEN2") {
                if (!away(g, other)) return;  // the opponent is here: no such victory
                decide(g, disconnectionVictory(g, seat), "victory claimed after the opponent's disconnection");
            }
            relay(g, seat, text);
            maybeClose(g);
            return;
        }
        if (word == "SCORE") {
            if (lines.size() < 3 || lines[1] != own) return;
            const std::string& kind = lines[2];
            if (go && kind == "RESULT") {
                // The count: only once both sides agreed on the dead stones.
                if (!g.go.counting) return;
                if (lines.size() >= 7) {
                    auto bt = parseNumber(lines[3]), wt = parseNumber(lines[4]);
                    auto db = parseNumber(lines[5]), dw = parseNumber(lines[6]);
                    if (bt && wt && db && dw) {
                        std::int32_t capB = 0, capW = 0;
                        if (!g.go.stones.empty()) {
                            capB = g.go.stones.back().black;
                            capW = g.go.stones.back().white;
                        }
                        double margin = static_cast<double>(*bt) + capB + *dw - capW - *db - *wt - g.komi;
                        decide(g, margin > 0 ? Outcome::BlackWins : margin < 0 ? Outcome::WhiteWins : Outcome::Draw,
                               "count");
                    }
                }
            } else if (!go) {
                if (kind == "ARIMASEN" || kind == "TIMEOUT") {
                    decide(g, winnerOutcome(other), kind == "ARIMASEN" ? "resignation" : "time-out");
                } else if (kind == "WIN") {
                    decide(g, winnerOutcome(seat), "king captured");
                } else if (kind == "ARIMASEN2") {
                    if (!away(g, other)) return;
                    decide(g, disconnectionVictory(g, seat), "victory claimed after the opponent's disconnection");
                }
            }
            relay(g, seat, text);
            maybeClose(g);
            return;
        }
        // "RECONNECT" from a lobby back in the room: the server has already told
        // the opponent when the player entered. Anything else is no command.
    }

    void move(GameState& g, int seat, std::uint8_t subtype, const std::string& text) {
        if (g.decided() || text.size() > kMaxMoveText || g.moves.size() >= kMaxMovesPerRound) return;
        records::PropertyList p;
        records::TokenizePropertyList(text, p);
        if (subtype == protocol::game_subtype::kMove) {
            // A move node names the side that moved: only the player's own.
            const std::string own(1, letterOf(seat)), opp(1, letterOf(1 - seat));
            if (go ? records::HasProperty(p, opp.c_str()) : records::PropertyValueView(p, "BW") == opp) return;
        }
        StoredMove m{g.lastSeq + 1, subtype, g.seats[seat].number, text};
        // Stored before it is relayed: a move that went out is never lost.
        if (!archive.insertMove(g.id, m.seq, g.round, m, p)) {
            std::fprintf(stderr, "clubd: game %s: a move could not be stored and was not relayed\n",
                         g.topic.c_str());
            return;
        }
        g.lastSeq = m.seq;
        track(g, p);
        g.moves.push_back(std::move(m));
        toAll(g, bytes(protocol::GameMove{g.topic, text}), g.seats[seat].number);
    }

    void boardReady(GameState& g, int seat) {
        if (g.decided()) return;
        g.seats[seat].ready = true;
        maybeStart(g);
    }

    void maybeStart(GameState& g) {
        if (!g.startPending || g.decided()) return;
        for (const Seat& s : g.seats)
            if (!s.present || !s.ready) return;
        for (const Seat& s : g.seats) {
            command(g, s.number, "STARTGAME");
            if (g.resume) command(g, s.number, "RTGAME");
        }
        if (!g.started) archive.setStarted(g.id);
        g.started = true;
        g.startPending = false;
        g.resume = false;
    }

    // Frame 17 to a player: its lobby opens (or reloads) the board with the
    // game so far; the game goes on once that board is ready.
    void openBoard(GameState& g, int seat) {
        Seat& s = g.seats[seat];
        s.ready = false;
        s.boardClosed = false;
        g.startPending = true;
        g.resume = g.started;
        send(s.number, bytes(protocol::GameStart{g.topic, gameText(g), seat, {g.seats[0].number, g.seats[1].number}}));
    }

    void boardClosed(GameState& g, int seat) {
        Seat& s = g.seats[seat];
        s.boardClosed = true;
        if (g.decided() || s.claim != Claim::None) return maybeClose(g);
        if (!g.started) return close(g, "a board closed before the game started");
        // During play a board closed by hand resigns first; one that goes away
        // without a result has crashed and is opened again.
        if (s.reopened < kMaxBoardReopens && s.present) {
            ++s.reopened;
            openBoard(g, seat);
        } else {
            s.awaySince = now();
        }
    }

    void replay(GameState& g, int seat, const std::string& text) {
        if (g.decided()) return;
        Seat& s = g.seats[seat];
        if (!s.replayAgreed) return;  // only after the opponent accepted REGAME
        std::size_t at = text.rfind("RE[");
        if (at == std::string::npos) return;
        std::size_t end = text.find(']', at);
        if (end == std::string::npos) return;
        auto number = parseNumber(std::string_view(text).substr(at + 3, end - at - 3));
        if (!number || *number < 0) return;
        g.round += 1;
        g.replay = "RE[" + std::to_string(*number) + "]";
        resetRound(g);
        g.startPending = true;
        g.resume = false;
        archive.setRound(g.id, g.round, g.replay);
        // The opponent's board opens the replayed game; the requester's lobby
        // opened its own. Spectators watched a game that has ended: their boards
        // close, and the replay is in the games list to watch again.
        send(g.seats[1 - seat].number, bytes(protocol::GameRecord{g.topic, g.header + g.replay}));
        const std::string over = bytes(protocol::GameOver{g.topic});
        for (const Watcher& w : g.watchers) {
            send(w.number, over);
            archive.spectatorLeft(g.id, w.number);
        }
        g.watchers.clear();
    }

    void claim(GameState& g, int seat, std::uint8_t value) {
        if (value == 7) return;  // the challenger's board has started: no result
        Seat& s = g.seats[seat];
        std::optional<protocol::MemberRecord> record;
        auto it = claimedRecords.find(s.number);
        if (it != claimedRecords.end()) {
            record = it->second;
            claimedRecords.erase(it);
        }
        s.claim = readClaim(record, s.before, value, go);
        archive.addClaim(g.id, s.number, s.claim, value);
        const int other = 1 - seat;
        bool booked = false;
        if (!g.decided()) {
            const Claim theirs = g.seats[other].claim;
            if (g.started && away(g, other) && claimsWin(s.claim))
                booked = decide(g, winnerOutcome(seat), "victory claimed after the opponent's disconnection");
            else if (g.started && away(g, other) && s.claim == Claim::Draw)
                booked = decide(g, Outcome::Draw, "draw claimed after the opponent's disconnection");
            else if (s.claim == Claim::Loss)
                booked = decide(g, winnerOutcome(other), "loss reported by the loser's board");
            else if (claimsWin(s.claim) && theirs == Claim::Loss)
                booked = decide(g, winnerOutcome(seat), "both boards agree");
            else if (s.claim == Claim::Draw && theirs == Claim::Draw)
                booked = decide(g, Outcome::Draw, "both boards agree");
        }
        // The lobby has added the result to its own copy of the record; it gets
        // the booked one back.
        if (!booked) {
            if (auto member = store.findByNumber(s.number)) host.standingChanged(s.number, member->standing(gameKind));
        }
        maybeClose(g);
    }

    // --- Room events ---

    void memberEntered(std::int32_t member) {
        auto range = endings.equal_range(member);
        std::vector<Ending> told;
        for (auto it = range.first; it != range.second; ++it) told.push_back(it->second);
        endings.erase(member);
        for (const Ending& e : told) {
            notice(member, e.notice);
            send(member, bytes(protocol::GameOver{e.topic}));
        }
        for (std::int64_t id : ids()) {
            GameState* g = byId(id);
            if (!g) continue;
            const int seat = g->seatOf(member);
            if (seat < 0) continue;
            Seat& s = g->seats[seat];
            const bool wasAway = !s.present;
            s.present = true;
            if (g->decided()) {
                if (s.awayWhenDecided && !s.boardClosed) {
                    notice(member, awayNotice(*g));
                    send(member, bytes(protocol::GameOver{g->topic}));
                    s.boardClosed = true;
                    maybeClose(*g);
                }
                continue;
            }
            openBoard(*g, seat);
            const Seat& opponent = g->seats[1 - seat];
            if (wasAway && g->started && opponent.present) command(*g, opponent.number, "RECONNECT");
        }
    }

    void memberLeft(std::int32_t member) {
        claimedRecords.erase(member);
        for (std::int64_t id : ids()) {
            GameState* g = byId(id);
            if (!g) continue;
            if (g->watcher(member)) stopWatching(*g, member);
            const int seat = g->seatOf(member);
            if (seat < 0) continue;
            Seat& s = g->seats[seat];
            s.present = false;
            s.ready = false;
            s.awaySince = now();
            if (!g->started && !g->decided()) {
                // Nothing to resume: the game is called off, the other board
                // closes. A lobby that still holds it learns it when it asks
                // to go on (RECONNECT).
                decide(*g, Outcome::NoResult, "a player left before the game started");
                for (Seat& each : g->seats) each.awayWhenDecided = false;
                close(*g, {});
                continue;
            }
            // The opponent has been told by the room (frame 9); a started game
            // waits for the player to come back.
            maybeClose(*g);
        }
    }

    void tick() {
        const Millis t = now();
        for (std::int64_t id : ids()) {
            GameState* g = byId(id);
            if (!g || g->decided()) continue;
            bool expired = false;
            for (const Seat& s : g->seats)
                if ((!s.present || s.boardClosed) && t - s.awaySince >= reconnectWait) expired = true;
            if (expired) expire(*g);
        }
    }

    // Nobody came back in time. A started game whose other player stayed goes
    // to that player, as if the victory had been claimed; otherwise there is
    // no result.
    void expire(GameState& g) {
        int stayed = -1, count = 0;
        for (int i = 0; i < 2; ++i) {
            const Seat& s = g.seats[i];
            if (s.present && !s.boardClosed) {
                stayed = i;
                ++count;
            }
        }
        if (g.started && count == 1)
            decide(g, disconnectionVictory(g, stayed), "the opponent did not come back");
        else
            decide(g, Outcome::NoResult, "abandoned");
        const long minutes = static_cast<long>(reconnectWait.count() / 60000);
        for (const Seat& s : g.seats)
            if (s.present)
                notice(s.number, "対局相手が" + std::to_string(minutes) +
                                     "分以内に戻らなかったため、対局を終了しました。\r\n結果：" + describe(g));
        close(g, "abandoned");
    }
};

GameService::GameService(std::uint8_t roomKind, MemberStore& store, GameHost& host, Millis reconnectWait)
    : impl_(std::make_unique<Impl>(roomKind, store, host, reconnectWait)) {}

GameService::~GameService() = default;

void GameService::setClock(GameClock clock) { impl_->clock = std::move(clock); }

void GameService::registerGame(std::int32_t sender, const protocol::RegisterGame& frame) {
    impl_->run([this, sender, frame]() { impl_->registerGame(sender, frame); });
}

void GameService::traffic(std::int32_t sender, const protocol::GameTraffic& frame) {
    impl_->run([this, sender, frame]() { impl_->traffic(sender, frame); });
}

void GameService::listGames(std::int32_t sender) {
    impl_->run([this, sender]() { impl_->listGames(sender); });
}

void GameService::ownRecord(std::int32_t sender, const protocol::MemberRecord& record) {
    impl_->run([this, sender, record]() { impl_->ownRecord(sender, record); });
}

void GameService::memberEntered(std::int32_t member) {
    impl_->run([this, member]() { impl_->memberEntered(member); });
}

void GameService::memberLeft(std::int32_t member) {
    impl_->run([this, member]() { impl_->memberLeft(member); });
}

void GameService::tick() {
    impl_->run([this]() { impl_->tick(); });
}

std::size_t GameService::openGames() const { return impl_->games.size(); }

bool GameService::storageReady() const { return impl_->ready; }

}  // namespace club
