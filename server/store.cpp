/*
 * Keeps the club's members in one SQLite connection and maps its result codes to StoreStatus.
 * MemberStore::open opens the file, then migrate brings the schema from version 0 through 1 to 2,
 * and prepareAll compiles every statement once; all later calls depend on that order. Each find or
 * set call binds parameters into one of these shared statements, steps it, and a Reset guard
 * rewinds it for the next call. Writes go through runUpdate, which turns the step result and the
 * changed-row count into a status. Guest registration wraps its insert and ID update in a
 * savepoint so both happen or neither does.
 */
#include "server/store.h"

#include <QString>
#include <sqlite3.h>

#include <unordered_set>

namespace club {

namespace {

// Version 1: the members table.
constexpr const char* kSchemaV1 = R"sql(
CREATE TABLE members(
  number INTEGER PRIMARY KEY AUTOINCREMENT,
  login_id TEXT UNIQUE,
  pw_salt BLOB NOT NULL DEFAULT x'',
  pw_key BLOB NOT NULL DEFAULT x'',
  pw_iterations INTEGER NOT NULL DEFAULT 0,
  name TEXT NOT NULL,
  guest INTEGER NOT NULL DEFAULT 0,
  admin INTEGER NOT NULL DEFAULT 0,
  disabled INTEGER NOT NULL DEFAULT 0,
  go_rank TEXT NOT NULL DEFAULT '',
  go_rating INTEGER NOT NULL DEFAULT 0,
  go_wins INTEGER NOT NULL DEFAULT 0,
  go_losses INTEGER NOT NULL DEFAULT 0,
  shogi_rank TEXT NOT NULL DEFAULT '',
  shogi_rating INTEGER NOT NULL DEFAULT 0,
  shogi_wins INTEGER NOT NULL DEFAULT 0,
  shogi_losses INTEGER NOT NULL DEFAULT 0,
  introduction TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
PRAGMA user_version = 1;
)sql";

// Version 2: display names are unique (by their folded key), and guests made
// before guest secrets existed lose their passwords, which anybody could derive
// from the member number; such a guest registers again.
constexpr const char* kSchemaV2Columns = "ALTER TABLE members ADD COLUMN name_key TEXT;";
// Runs only after migrateToV2 has filled name_key for every row; creating the unique index first
// would fail on older rows that share a name.
constexpr const char* kSchemaV2Index = R"sql(
CREATE UNIQUE INDEX members_name_key ON members(name_key);
UPDATE members SET pw_salt = x'', pw_key = x'', pw_iterations = 0 WHERE guest = 1;
PRAGMA user_version = 2;
)sql";

// The order of these columns fixes the indices readMember reads: number is 0 and introduction is
// 17.
constexpr const char* kColumns =
    "number, login_id, pw_salt, pw_key, pw_iterations, name, guest, admin, disabled, "
    "go_rank, go_rating, go_wins, go_losses, shogi_rank, shogi_rating, shogi_wins, shogi_losses, "
    "introduction";

// These limits count UTF-8 bytes, not characters.
constexpr std::size_t kMaxNameBytes = 128;
constexpr std::size_t kMaxIntroductionBytes = 4096;

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's view may end right after binding.
void bindText(sqlite3_stmt* s, int i, std::string_view t) {
    sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}
void bindBlob(sqlite3_stmt* s, int i, const QByteArray& b) {
    sqlite3_bind_blob(s, i, b.constData(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
}
// A NULL column, such as a guest's login_id between insert and ID update, yields an empty string.
// The text is read before its byte count, so the length matches the text form, and embedded NULs
// are kept.
std::string columnText(sqlite3_stmt* s, int i) {
    const unsigned char* t = sqlite3_column_text(s, i);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(s, i)))
             : std::string();
}
// A zero-length blob such as the default x'' comes back as a null pointer and becomes an empty
// QByteArray.
QByteArray columnBlob(sqlite3_stmt* s, int i) {
    const void* b = sqlite3_column_blob(s, i);
    return b ? QByteArray(static_cast<const char*>(b), sqlite3_column_bytes(s, i)) : QByteArray();
}

// Resets a statement whatever path leaves the scope.
struct Reset {
    sqlite3_stmt* s;
    ~Reset() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

// True only for SQLITE_DONE; a statement that yields a row, or fails, gives false.
bool stepDone(sqlite3_stmt* s) {
    Reset reset{s};
    return sqlite3_step(s) == SQLITE_DONE;
}

// Rank may be up to 8 bytes, and wins and losses must not be negative; the rating is not checked.
bool validStanding(const GameStanding& g) { return g.rank.size() <= 8 && g.wins >= 0 && g.losses >= 0; }

}  // namespace

const char* describe(StoreStatus status) {
    switch (status) {
    case StoreStatus::Ok: return "ok";
    case StoreStatus::NotFound: return "no such member";
    case StoreStatus::DuplicateId: return "the login ID is taken";
    case StoreStatus::ReservedId: return "the login ID is reserved for guests";
    case StoreStatus::DuplicateName: return "another member has that name";
    case StoreStatus::BadValue: return "a value is empty or too long";
    case StoreStatus::NewerSchema: return "the database was written by a newer program";
    case StoreStatus::Busy: return "the database is locked by another program";
    case StoreStatus::DbError: return "database error";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

// Example: "ab:c" and "a b" are refused, and so is any byte outside printable ASCII, whether char
// is signed or unsigned here.
bool isValidLoginId(std::string_view id) {
    if (id.empty() || id.size() > 32) return false;
    for (char c : id)
        if (c <= ' ' || c > '~' || c == ':') return false;
    return true;
}

// Any ID whose first five letters are "guest" in any ASCII case is reserved, e.g. "Guest7" or
// "guestbook"; "gues" is too short to match.
bool isReservedLoginId(std::string_view id) {
    if (id.size() < 5) return false;
    std::string lower;
    for (char c : id.substr(0, 5)) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    return lower == "guest";
}

// Example: " ＴａＲｏ " becomes "taro": NFKC turns the full-width letters into ASCII, trimming drops
// the spaces, and case folding lowers them.
std::string nameKey(std::string_view name) {
    QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    return text.normalized(QString::NormalizationForm_KC).trimmed().toCaseFolded().toStdString();
}

// Passes back SQLite's raw code, so the writer can tell a busy database from other failures.
bool MemberStore::execute(const char* sql, int* code) {
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (code) *code = rc;
    return rc == SQLITE_OK;
}

void MemberStore::setBusyTimeout(int ms) { sqlite3_busy_timeout(db_, ms); }

const char* MemberStore::lastError() const { return sqlite3_errmsg(db_); }

// Statements are finalized before the close, because SQLite will not close a connection with
// statements still open. Finalizing a null handle does nothing, so a store left half prepared by a
// failed open is torn down here as well.
MemberStore::~MemberStore() {
    for (sqlite3_stmt* s : {byLoginId_, byNumber_, insertMember_, setGuestId_, setPassword_, setIntroduction_,
                            setGo_, setShogi_, setDisabled_, count_, byNameKey_, begin_, commit_, rollback_})
        sqlite3_finalize(s);
    sqlite3_close(db_);
}

// NOMUTEX means SQLite does no locking of its own, so only one thread at a time may use the
// connection.
std::unique_ptr<MemberStore> MemberStore::open(const std::filesystem::path& file, std::string* error) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        if (error) *error = db ? sqlite3_errmsg(db) : "cannot open the database";
        // sqlite3_open_v2 can return a handle even when it fails, so it is closed here.
        sqlite3_close(db);
        return nullptr;
    }
    std::unique_ptr<MemberStore> store(new MemberStore(db));
    // Reads do not wait in WAL mode; the members' own changes go through the
    // writer thread (StoreWriter), which sets its own timeout and retries. The
    // game service still writes here, on the event loop.
    sqlite3_busy_timeout(db, 2000);
    // On failure the unique_ptr destroys the store, which finalizes the statements already
    // prepared and closes the file.
    if (!store->migrate(error) || !store->prepareAll(error)) return nullptr;
    return store;
}

bool MemberStore::migrate(std::string* error) {
    auto exec = [&](const char* sql) {
        char* msg = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
        if (error) *error = msg ? msg : "sqlite error";
        sqlite3_free(msg);
        return false;
    };
    // In WAL mode readers do not block the writer; synchronous=FULL syncs the log at every commit.
    if (!exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;")) return false;
    sqlite3_stmt* s = prepare("PRAGMA user_version", error);
    if (!s) return false;
    // -1 marks a version that could not be read at all.
    int version = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_finalize(s);
    if (version < 0) {
        if (error) *error = "cannot read the schema version";
        return false;
    }
    if (version > kSchemaVersion) {
        if (error) *error = describe(StoreStatus::NewerSchema);
        return false;
    }
    // A new file (version 0) gets the version-1 table here and then falls through to the version-2
    // step, so both run in one open.
    if (version == 0) {
        if (!exec("BEGIN")) return false;
        if (!exec(kSchemaV1)) {
            exec("ROLLBACK");
            return false;
        }
        if (!exec("COMMIT")) return false;
        version = 1;
    }
    if (version == 1) {
        // IMMEDIATE takes the write lock before any row is read, so no other writer can add a name
        // between reading the rows and setting their keys.
        if (!exec("BEGIN IMMEDIATE")) return false;
        if (!migrateToV2(error)) {
            exec("ROLLBACK");
            return false;
        }
        if (!exec("COMMIT")) return false;
    }
    return true;
}

// Expects to run inside migrate's transaction; any failure leaves the rollback to the caller.
bool MemberStore::migrateToV2(std::string* error) {
    if (sqlite3_exec(db_, kSchemaV2Columns, nullptr, nullptr, nullptr) != SQLITE_OK) {
        if (error) *error = sqlite3_errmsg(db_);
        return false;
    }
    // Keys are made here, not in SQL: SQL knows no Unicode folding. Where older
    // rows already share a name, the first keeps it and the others get a key of
    // their own, so that nobody can take the name again.
    sqlite3_stmt* rows = prepare("SELECT number, name FROM members ORDER BY number", error);
    sqlite3_stmt* set = prepare("UPDATE members SET name_key = ?2 WHERE number = ?1", error);
    bool ok = rows && set;
    std::unordered_set<std::string> seen;
    while (ok && sqlite3_step(rows) == SQLITE_ROW) {
        std::int32_t number = sqlite3_column_int(rows, 0);
        std::string key = nameKey(columnText(rows, 1));
        // Example: rows 3 "Taro" and 7 "ＴＡＲＯ" both fold to "taro"; row 3 keeps it and row 7 gets
        // "taro", a 0x1f byte and "7", which no folded name can produce.
        if (!seen.insert(key).second) {
            key.push_back('\x1f');
            key.append(std::to_string(number));
        }
        sqlite3_bind_int(set, 1, number);
        bindText(set, 2, key);
        ok = stepDone(set);
    }
    // Both statements are finalized on every path; finalizing a null one does nothing.
    sqlite3_finalize(rows);
    sqlite3_finalize(set);
    if (ok && sqlite3_exec(db_, kSchemaV2Index, nullptr, nullptr, nullptr) != SQLITE_OK) {
        if (error) *error = sqlite3_errmsg(db_);
        return false;
    }
    return ok;
}

// PERSISTENT marks the statement as long-lived, because each one is reused for the life of the
// store.
sqlite3_stmt* MemberStore::prepare(const char* sql, std::string* error) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
        if (error) *error = sqlite3_errmsg(db_);
        return nullptr;
    }
    return s;
}

bool MemberStore::prepareAll(std::string* error) {
    std::string select = std::string("SELECT ") + kColumns + " FROM members WHERE ";
    std::string byId = select + "login_id = ?1";
    std::string byNumber = select + "number = ?1";
    struct Item {
        sqlite3_stmt** target;
        const char* sql;
    } items[] = {
        {&byLoginId_, byId.c_str()},
        {&byNumber_, byNumber.c_str()},
        {&insertMember_,
         "INSERT INTO members(login_id, pw_salt, pw_key, pw_iterations, name, guest, admin, "
         "go_rank, go_rating, go_wins, go_losses, shogi_rank, shogi_rating, shogi_wins, shogi_losses, name_key) "
         "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)"},
        {&setGuestId_, "UPDATE members SET login_id = 'guest' || number WHERE number = ?1"},
        {&setPassword_, "UPDATE members SET pw_salt = ?2, pw_key = ?3, pw_iterations = ?4 WHERE number = ?1"},
        {&setIntroduction_, "UPDATE members SET introduction = ?2 WHERE number = ?1"},
        {&setGo_, "UPDATE members SET go_rank = ?2, go_rating = ?3, go_wins = ?4, go_losses = ?5 WHERE number = ?1"},
        {&setShogi_,
         "UPDATE members SET shogi_rank = ?2, shogi_rating = ?3, shogi_wins = ?4, shogi_losses = ?5 "
         "WHERE number = ?1"},
        {&setDisabled_, "UPDATE members SET disabled = ?2 WHERE number = ?1"},
        {&count_, "SELECT count(*) FROM members"},
        {&byNameKey_, "SELECT 1 FROM members WHERE name_key = ?1"},
        // A savepoint: the guest registration is one unit inside a writer's
        // batch as well as alone.
        {&begin_, "SAVEPOINT guest"},
        {&commit_, "RELEASE guest"},
        {&rollback_, "ROLLBACK TO guest"},
    };
    // Stops at the first failure. Statements prepared until then are finalized by the destructor
    // when open discards the store.
    for (const Item& item : items)
        if (!(*item.target = prepare(item.sql, error))) return false;
    return true;
}

// Reads only the first row, which is enough for lookups by the unique login ID or the primary key.
std::optional<Member> MemberStore::readMember(sqlite3_stmt* s) {
    Reset reset{s};
    if (sqlite3_step(s) != SQLITE_ROW) return std::nullopt;
    Member m;
    m.number = sqlite3_column_int(s, 0);
    m.loginId = columnText(s, 1);
    m.password.salt = columnBlob(s, 2);
    m.password.key = columnBlob(s, 3);
    m.password.iterations = sqlite3_column_int(s, 4);
    m.name = columnText(s, 5);
    m.guest = sqlite3_column_int(s, 6) != 0;
    m.admin = sqlite3_column_int(s, 7) != 0;
    m.disabled = sqlite3_column_int(s, 8) != 0;
    m.go = {columnText(s, 9), sqlite3_column_int(s, 10), sqlite3_column_int(s, 11), sqlite3_column_int(s, 12)};
    m.shogi = {columnText(s, 13), sqlite3_column_int(s, 14), sqlite3_column_int(s, 15), sqlite3_column_int(s, 16)};
    m.introduction = columnText(s, 17);
    return m;
}

std::optional<Member> MemberStore::findByLoginId(std::string_view loginId) {
    bindText(byLoginId_, 1, loginId);
    return readMember(byLoginId_);
}

std::optional<Member> MemberStore::findByNumber(std::int32_t number) {
    sqlite3_bind_int(byNumber_, 1, number);
    return readMember(byNumber_);
}

// Compares folded keys, so "Taro" is taken once "ＴＡＲＯ" exists.
bool MemberStore::nameTaken(std::string_view name) {
    Reset reset{byNameKey_};
    bindText(byNameKey_, 1, nameKey(name));
    return sqlite3_step(byNameKey_) == SQLITE_ROW;
}

// Any constraint failure is reported as DuplicateId, whichever column caused it. A statement that
// changes no rows, such as an update for a missing number, gives NotFound.
StoreStatus MemberStore::runUpdate(sqlite3_stmt* s) {
    Reset reset{s};
    int rc = sqlite3_step(s);
    if (rc == SQLITE_CONSTRAINT) return StoreStatus::DuplicateId;
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) return StoreStatus::Busy;
    if (rc != SQLITE_DONE) return StoreStatus::DbError;
    return sqlite3_changes(db_) > 0 ? StoreStatus::Ok : StoreStatus::NotFound;
}

// Checks run from cheapest to costliest: ID syntax, the guest prefix, field limits, then two
// lookups. A row that appears between the lookups and the insert is still caught there by the
// unique constraints.
StoreStatus MemberStore::addMember(const NewMember& m, std::int32_t& number) {
    if (!isValidLoginId(m.loginId)) return StoreStatus::BadValue;
    if (isReservedLoginId(m.loginId)) return StoreStatus::ReservedId;
    if (m.name.empty() || m.name.size() > kMaxNameBytes || !m.password.usable() || !validStanding(m.go) ||
        !validStanding(m.shogi))
        return StoreStatus::BadValue;
    if (findByLoginId(m.loginId)) return StoreStatus::DuplicateId;
    if (nameTaken(m.name)) return StoreStatus::DuplicateName;
    sqlite3_stmt* s = insertMember_;
    bindText(s, 1, m.loginId);
    bindBlob(s, 2, m.password.salt);
    bindBlob(s, 3, m.password.key);
    sqlite3_bind_int(s, 4, m.password.iterations);
    bindText(s, 5, m.name);
    // Members created here are never guests.
    sqlite3_bind_int(s, 6, 0);
    sqlite3_bind_int(s, 7, m.admin ? 1 : 0);
    bindText(s, 8, m.go.rank);
    sqlite3_bind_int(s, 9, m.go.rating);
    sqlite3_bind_int(s, 10, m.go.wins);
    sqlite3_bind_int(s, 11, m.go.losses);
    bindText(s, 12, m.shogi.rank);
    sqlite3_bind_int(s, 13, m.shogi.rating);
    sqlite3_bind_int(s, 14, m.shogi.wins);
    sqlite3_bind_int(s, 15, m.shogi.losses);
    bindText(s, 16, nameKey(m.name));
    StoreStatus st = runUpdate(s);
    if (st == StoreStatus::Ok) number = static_cast<std::int32_t>(sqlite3_last_insert_rowid(db_));
    return st;
}

// Example: if the insert gets row 42, the guest's login ID becomes "guest42" inside the same
// savepoint.
StoreStatus MemberStore::reserveGuest(std::string_view name, const GameStanding& go, const GameStanding& shogi,
                                      std::int32_t& number) {
    if (name.empty() || name.size() > kMaxNameBytes || !validStanding(go) || !validStanding(shogi))
        return StoreStatus::BadValue;
    if (!stepDone(begin_)) return StoreStatus::DbError;
    // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE follows to close
    // it.
    auto undo = [this]() {
        stepDone(rollback_);
        stepDone(commit_);  // a savepoint rolled back to is still open until released
    };
    if (nameTaken(name)) {
        undo();
        return StoreStatus::DuplicateName;
    }
    sqlite3_stmt* s = insertMember_;
    // Many rows may hold a NULL login_id under a UNIQUE column, so a guest briefly has none until
    // setGuestId sets it.
    sqlite3_bind_null(s, 1);
    bindBlob(s, 2, QByteArray());
    bindBlob(s, 3, QByteArray());
    sqlite3_bind_int(s, 4, 0);
    bindText(s, 5, name);
    sqlite3_bind_int(s, 6, 1);
    sqlite3_bind_int(s, 7, 0);
    bindText(s, 8, go.rank);
    sqlite3_bind_int(s, 9, go.rating);
    sqlite3_bind_int(s, 10, go.wins);
    sqlite3_bind_int(s, 11, go.losses);
    bindText(s, 12, shogi.rank);
    sqlite3_bind_int(s, 13, shogi.rating);
    sqlite3_bind_int(s, 14, shogi.wins);
    sqlite3_bind_int(s, 15, shogi.losses);
    bindText(s, 16, nameKey(name));
    StoreStatus st = runUpdate(s);
    // Read at once, before anything else can insert on this connection; it is used only when the
    // insert succeeded.
    std::int32_t assigned = static_cast<std::int32_t>(sqlite3_last_insert_rowid(db_));
    if (st == StoreStatus::Ok) {
        sqlite3_bind_int(setGuestId_, 1, assigned);
        st = runUpdate(setGuestId_);
    }
    if (st != StoreStatus::Ok) {
        undo();
        // The caller chose no login ID here, so a unique conflict is returned as DbError rather
        // than DuplicateId.
        return st == StoreStatus::DuplicateId ? StoreStatus::DbError : st;
    }
    // If the release fails, the same undo is attempted so the guest row does not remain.
    if (!stepDone(commit_)) {
        undo();
        return StoreStatus::DbError;
    }
    number = assigned;
    return StoreStatus::Ok;
}

StoreStatus MemberStore::setPassword(std::int32_t number, const PasswordHash& hash) {
    // An unusable hash is refused; a number with no row gives NotFound from runUpdate.
    if (!hash.usable()) return StoreStatus::BadValue;
    sqlite3_bind_int(setPassword_, 1, number);
    bindBlob(setPassword_, 2, hash.salt);
    bindBlob(setPassword_, 3, hash.key);
    sqlite3_bind_int(setPassword_, 4, hash.iterations);
    return runUpdate(setPassword_);
}

StoreStatus MemberStore::setIntroduction(std::int32_t number, std::string_view text) {
    // An empty text is accepted and clears the introduction.
    if (text.size() > kMaxIntroductionBytes) return StoreStatus::BadValue;
    sqlite3_bind_int(setIntroduction_, 1, number);
    bindText(setIntroduction_, 2, text);
    return runUpdate(setIntroduction_);
}

StoreStatus MemberStore::setStanding(std::int32_t number, Game game, const GameStanding& g) {
    if (!validStanding(g)) return StoreStatus::BadValue;
    // One call changes only the standing for the chosen game.
    sqlite3_stmt* s = game == Game::Go ? setGo_ : setShogi_;
    sqlite3_bind_int(s, 1, number);
    bindText(s, 2, g.rank);
    sqlite3_bind_int(s, 3, g.rating);
    sqlite3_bind_int(s, 4, g.wins);
    sqlite3_bind_int(s, 5, g.losses);
    return runUpdate(s);
}

StoreStatus MemberStore::setDisabled(std::int32_t number, bool disabled) {
    sqlite3_bind_int(setDisabled_, 1, number);
    sqlite3_bind_int(setDisabled_, 2, disabled ? 1 : 0);
    return runUpdate(setDisabled_);
}

// Counts every row, guests and disabled members included, and returns -1 if the query fails.
std::int64_t MemberStore::memberCount() {
    Reset reset{count_};
    return sqlite3_step(count_) == SQLITE_ROW ? sqlite3_column_int64(count_, 0) : -1;
}

}  // namespace club
