#pragma once
// The club's members in one SQLite file: login IDs, password hashes, names,
// ranks, ratings, wins and losses, self-introductions and flags. Every
// statement is prepared once with bound parameters; no text from outside is
// ever part of SQL. Texts are UTF-8.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/password.h"

struct sqlite3;
struct sqlite3_stmt;

namespace club {

// The schema this program writes. A file of a newer schema is not opened.
inline constexpr int kSchemaVersion = 2;

enum class Game { Go, Shogi };

struct GameStanding {
    std::string rank;  // rank code as registered ("3d", "10k", "2p")
    std::int32_t rating = 0;
    std::int32_t wins = 0;
    std::int32_t losses = 0;
    bool operator==(const GameStanding&) const = default;
};

struct Member {
    std::int32_t number = 0;
    std::string loginId;
    std::string name;
    bool guest = false;
    bool admin = false;
    bool disabled = false;  // refused at every login
    GameStanding go;
    GameStanding shogi;
    std::string introduction;
    PasswordHash password;

    const GameStanding& standing(Game g) const { return g == Game::Go ? go : shogi; }
};

// A member the administrator creates.
struct NewMember {
    std::string loginId;
    std::string name;
    bool admin = false;
    GameStanding go;
    GameStanding shogi;
    PasswordHash password;
};

enum class StoreStatus : std::uint8_t {
    Ok,
    NotFound,
    DuplicateId,  // the login ID is taken
    ReservedId,   // "guest" and "guest<digits>" belong to guest registration
    DuplicateName,  // another member shows the same name (after width and case folding)
    BadValue,     // an empty or oversized field
    NewerSchema,  // the file was written by a newer program
    Busy,         // another program holds the database locked
    DbError,
};
const char* describe(StoreStatus status);

// Login IDs: 1 to 32 printable ASCII characters without ":" and spaces.
bool isValidLoginId(std::string_view id);
bool isReservedLoginId(std::string_view id);

// What display names are compared by: trimmed, NFKC (full-width and half-width
// forms become one) and case folded. Two members never share a key.
std::string nameKey(std::string_view name);

class MemberStore {
public:
    ~MemberStore();
    MemberStore(const MemberStore&) = delete;
    MemberStore& operator=(const MemberStore&) = delete;

    // Opens (creating when missing) the database file and brings its schema up
    // to date. `error` says what failed.
    static std::unique_ptr<MemberStore> open(const std::filesystem::path& file, std::string* error);

    std::optional<Member> findByLoginId(std::string_view loginId);
    std::optional<Member> findByNumber(std::int32_t number);
    // Whether a member already shows this name (compared by nameKey).
    bool nameTaken(std::string_view name);

    StoreStatus addMember(const NewMember& member, std::int32_t& number);

    // Creates a guest row with the next member number; its login ID becomes
    // "guest" + number. Its password is unusable until setPassword.
    StoreStatus reserveGuest(std::string_view name, const GameStanding& go, const GameStanding& shogi,
                             std::int32_t& number);
    StoreStatus setPassword(std::int32_t number, const PasswordHash& hash);
    StoreStatus setIntroduction(std::int32_t number, std::string_view text);
    StoreStatus setStanding(std::int32_t number, Game game, const GameStanding& standing);
    StoreStatus setDisabled(std::int32_t number, bool disabled);

    std::int64_t memberCount();

    // The open database, for the game service's own tables: a booked result and
    // the standings it changes go into one transaction.
    sqlite3* connection() const { return db_; }
    // For the writer: plain statements (BEGIN, COMMIT, SAVEPOINT ...), with
    // SQLite's result code; how long a locked database is waited for.
    bool execute(const char* sql, int* code = nullptr);
    void setBusyTimeout(int ms);
    const char* lastError() const;

private:
    explicit MemberStore(sqlite3* db) : db_(db) {}
    bool migrate(std::string* error);
    bool migrateToV2(std::string* error);
    bool prepareAll(std::string* error);
    sqlite3_stmt* prepare(const char* sql, std::string* error);
    std::optional<Member> readMember(sqlite3_stmt* stmt);
    StoreStatus runUpdate(sqlite3_stmt* stmt);

    sqlite3* db_;
    sqlite3_stmt* byLoginId_ = nullptr;
    sqlite3_stmt* byNumber_ = nullptr;
    sqlite3_stmt* insertMember_ = nullptr;
    sqlite3_stmt* setGuestId_ = nullptr;
    sqlite3_stmt* setPassword_ = nullptr;
    sqlite3_stmt* setIntroduction_ = nullptr;
    sqlite3_stmt* setGo_ = nullptr;
    sqlite3_stmt* setShogi_ = nullptr;
    sqlite3_stmt* setDisabled_ = nullptr;
    sqlite3_stmt* count_ = nullptr;
    sqlite3_stmt* byNameKey_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
};

}  // namespace club
