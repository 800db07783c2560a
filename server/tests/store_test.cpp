// The member store: schema, password hashes, guest numbering, bound parameters.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "server/clubserver.h"
#include "server/password.h"
#include "server/store.h"

namespace club {
namespace {

// Each test gets a fresh temporary folder and a store opened on its "data" subfolder, which
// openStore creates. Tests that reopen the database or change the folder first reset store_ so
// that the store's connection is closed.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        data_ = std::filesystem::path(dir_.path().toStdString()) / "data";
        std::string error;
        store_ = openStore(data_, &error);
        ASSERT_TRUE(store_) << error;
    }
    // Builds a valid NewMember whose name contains the id, so two helpers' members never clash on
    // the name rule. The password is hashed under a fresh salt from makeSalt, so equal passwords
    // still get different salts.
    NewMember member(const std::string& id, const std::string& password) {
        NewMember m;
        m.loginId = id;
        m.name = "名前" + id;
        m.go = {"2d", 230, 1, 1};
        m.password = hashPassword(password, makeSalt(), 100);
        return m;
    }
    QTemporaryDir dir_;
    std::filesystem::path data_;
    std::unique_ptr<MemberStore> store_;
};

TEST_F(StoreTest, CreatesOwnerOnlyFolderAndVersionedSchema) {
    auto perms = std::filesystem::status(data_).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    store_.reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((data_ / kDatabaseFileName).c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(s, 0), kSchemaVersion);
    sqlite3_finalize(s);
    // A file written by a newer program is left alone.
    sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    std::string error;
    EXPECT_FALSE(openStore(data_, &error));
    EXPECT_NE(error.find("newer"), std::string::npos);
}

TEST_F(StoreTest, TheDatabaseAndItsSideFilesAreTheOwnersFromTheStart) {
    // Even under a permissive umask, and for a folder that exists already.
    store_.reset();
    // umask(0) and a world-open existing folder set up the worst case: openStore must still end
    // with 0700 on the folder and 0600 on every file in it.
    mode_t old = ::umask(0);
    std::filesystem::permissions(data_, std::filesystem::perms::all);
    std::string error;
    store_ = openStore(data_, &error);
    ::umask(old);
    ASSERT_TRUE(store_) << error;
    std::int32_t n = 0;
    // A write here makes the side files that are counted below exist.
    ASSERT_EQ(store_->addMember(member("alice", "pw"), n), StoreStatus::Ok);
    auto perms = [](const std::filesystem::path& p) { return std::filesystem::status(p).permissions() & std::filesystem::perms::all; };
    EXPECT_EQ(perms(data_), std::filesystem::perms::owner_all);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(data_)) {
        ++files;
        EXPECT_EQ(perms(entry.path()), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << entry.path();
    }
    // The database plus its write-ahead log and shared-memory files; each entry seen must be 0600.
    EXPECT_GE(files, 3);  // the database, -wal and -shm
}

// Two members share one password. Each record must verify only the right password and carry its
// own salt and key. After the store is closed, neither the database nor its WAL file may contain
// the plaintext.
TEST_F(StoreTest, KeepsOnlySaltedHashes) {
    std::int32_t a = 0, b = 0;
    ASSERT_EQ(store_->addMember(member("alice", "TopSecret99"), a), StoreStatus::Ok);
    ASSERT_EQ(store_->addMember(member("bob", "TopSecret99"), b), StoreStatus::Ok);
    auto alice = store_->findByLoginId("alice");
    auto bob = store_->findByLoginId("bob");
    ASSERT_TRUE(alice && bob);
    EXPECT_TRUE(verifyPassword("TopSecret99", alice->password));
    EXPECT_FALSE(verifyPassword("TopSecret98", alice->password));
    EXPECT_FALSE(verifyPassword("", alice->password));
    // The same password under two salts gives two keys.
    EXPECT_NE(alice->password.salt, bob->password.salt);
    EXPECT_NE(alice->password.key, bob->password.key);
    store_.reset();
    QFile file(QString::fromStdString((data_ / kDatabaseFileName).string()));
    QFile wal(file.fileName() + "-wal");
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) bytes += file.readAll();
    if (wal.open(QIODevice::ReadOnly)) bytes += wal.readAll();
    // Guards against a vacuous pass: if neither file could be read, indexOf would find nothing
    // anyway.
    EXPECT_FALSE(bytes.isEmpty());
    EXPECT_EQ(bytes.indexOf("TopSecret99"), -1);
}

// Cases run in order against one store, so the final "taro" meets the id added by the first case
// and must give DuplicateId. A capitalized "Guest12" is reserved just like "guest".
TEST_F(StoreTest, LoginIdRules) {
    struct Case {
        const char* id;
        StoreStatus expected;
    } cases[] = {
        {"taro", StoreStatus::Ok},
        {"A-b_c.9", StoreStatus::Ok},
        {"", StoreStatus::BadValue},
        {"has space", StoreStatus::BadValue},
        {"co:lon", StoreStatus::BadValue},
        {"太郎", StoreStatus::BadValue},
        {"123456789012345678901234567890123", StoreStatus::BadValue},
        {"guest", StoreStatus::ReservedId},
        {"Guest12", StoreStatus::ReservedId},
        {"taro", StoreStatus::DuplicateId},
    };
    for (const Case& c : cases) {
        std::int32_t n = 0;
        EXPECT_EQ(store_->addMember(member(c.id, "pw"), n), c.expected) << c.id;
    }
}

// Quotes, semicolons and comment markers must be stored and matched as plain text. The id and name
// come back unchanged, the always-true lookup finds nothing, and the count stays 1 after an
// introduction that reads like a DELETE.
TEST_F(StoreTest, OutsideTextNeverBecomesSql) {
    std::int32_t n = 0;
    NewMember m = member("quote'id", "pw");
    m.name = "O'Neil\"; DROP TABLE members; --";
    ASSERT_EQ(store_->addMember(m, n), StoreStatus::Ok);
    EXPECT_FALSE(store_->findByLoginId("x' OR '1'='1").has_value());
    auto back = store_->findByNumber(n);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, m.name);
    EXPECT_EQ(back->loginId, "quote'id");
    ASSERT_EQ(store_->setIntroduction(n, "'); DELETE FROM members; --"), StoreStatus::Ok);
    EXPECT_EQ(store_->memberCount(), 1);
}

// Guests share the members' numbering: after member N, the next two guests get N+1 and N+2. Each
// guest is found by "guest" followed by its number.
TEST_F(StoreTest, GuestsTakeTheNextNumberAndCannotLogInBeforeTheirPasswordIsSet) {
    std::int32_t member1 = 0, g1 = 0, g2 = 0;
    ASSERT_EQ(store_->addMember(member("taro", "pw"), member1), StoreStatus::Ok);
    GameStanding go{"1d", 280, 0, 0}, shogi{"10k", 100, 0, 0};
    ASSERT_EQ(store_->reserveGuest("花子", go, shogi, g1), StoreStatus::Ok);
    ASSERT_EQ(store_->reserveGuest("次郎", go, shogi, g2), StoreStatus::Ok);
    EXPECT_EQ(g1, member1 + 1);
    EXPECT_EQ(g2, g1 + 1);
    auto guest = store_->findByLoginId("guest" + std::to_string(g1));
    ASSERT_TRUE(guest);
    EXPECT_TRUE(guest->guest);
    EXPECT_EQ(guest->name, "花子");
    EXPECT_EQ(guest->go, go);
    // A guest starts with no usable password, so even the empty one fails until setPassword stores
    // a hash.
    EXPECT_FALSE(guest->password.usable());
    EXPECT_FALSE(verifyPassword("", guest->password));
    ASSERT_EQ(store_->setPassword(g1, hashPassword("x", makeSalt(), 10)), StoreStatus::Ok);
    EXPECT_TRUE(verifyPassword("x", store_->findByNumber(g1)->password));
}

// "Alice" blocks its lower-case form, its full-width form and a copy with a leading space, both
// for members and for guests. The count staying at 1 shows that nothing refused was stored.
TEST_F(StoreTest, NamesAreUniqueByTheirFoldedForm) {
    std::int32_t n = 0;
    NewMember a = member("alice", "pw");
    a.name = "Alice";
    ASSERT_EQ(store_->addMember(a, n), StoreStatus::Ok);
    NewMember b = member("bob", "pw");
    for (const char* name : {"alice", "ＡＬＩＣＥ", " Alice"}) {
        b.name = name;
        EXPECT_EQ(store_->addMember(b, n), StoreStatus::DuplicateName) << name;
    }
    GameStanding go{"1d", 280, 0, 0};
    EXPECT_EQ(store_->reserveGuest("ａｌｉｃｅ", go, go, n), StoreStatus::DuplicateName);
    EXPECT_EQ(store_->memberCount(), 1);
}

// A hand-built version-1 file holds two members of one name and a guest with a stored hash.
// Opening it must keep both members and taro's 5 iterations, make the guest's password unusable
// and enforce unique names from then on.
TEST_F(StoreTest, AnOlderFileGetsNameKeysAndItsGuestsLoseTheirGuessablePasswords) {
    store_.reset();
    const auto file = data_ / "old.sqlite3";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // The first schema, with two members of one name and a guest whose
    // password anybody could derive.
    const char* v1 =
        "CREATE TABLE members(number INTEGER PRIMARY KEY AUTOINCREMENT, login_id TEXT UNIQUE,"
        " pw_salt BLOB NOT NULL DEFAULT x'', pw_key BLOB NOT NULL DEFAULT x'', pw_iterations INTEGER NOT NULL DEFAULT 0,"
        " name TEXT NOT NULL, guest INTEGER NOT NULL DEFAULT 0, admin INTEGER NOT NULL DEFAULT 0,"
        " disabled INTEGER NOT NULL DEFAULT 0, go_rank TEXT NOT NULL DEFAULT '', go_rating INTEGER NOT NULL DEFAULT 0,"
        " go_wins INTEGER NOT NULL DEFAULT 0, go_losses INTEGER NOT NULL DEFAULT 0, shogi_rank TEXT NOT NULL DEFAULT '',"
        " shogi_rating INTEGER NOT NULL DEFAULT 0, shogi_wins INTEGER NOT NULL DEFAULT 0,"
        " shogi_losses INTEGER NOT NULL DEFAULT 0, introduction TEXT NOT NULL DEFAULT '',"
        " created_at TEXT NOT NULL DEFAULT (datetime('now')));"
        "INSERT INTO members(login_id, pw_salt, pw_key, pw_iterations, name) VALUES('taro', x'01', x'02', 5, '太郎');"
        "INSERT INTO members(login_id, name) VALUES('taro2', '太郎');"
        "INSERT INTO members(login_id, pw_salt, pw_key, pw_iterations, name, guest)"
        " VALUES('guest3', x'01', x'02', 5, '客', 1);"
        "PRAGMA user_version = 1;";
    ASSERT_EQ(sqlite3_exec(db, v1, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    std::string error;
    auto store = MemberStore::open(file, &error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(store->findByLoginId("taro")->password.iterations, 5);
    EXPECT_EQ(store->findByLoginId("taro2")->name, "太郎");
    EXPECT_FALSE(store->findByLoginId("guest3")->password.usable());
    EXPECT_TRUE(store->nameTaken("太郎"));
    std::int32_t n = 0;
    GameStanding go{"1d", 280, 0, 0};
    EXPECT_EQ(store->reserveGuest("太郎", go, go, n), StoreStatus::DuplicateName);
}

// Equal strings, a differing last byte, different lengths and two empty strings cover the
// comparison's outcomes.
TEST(Password, ConstantTimeEqualCompares) {
    EXPECT_TRUE(constantTimeEqual("abc", "abc"));
    EXPECT_FALSE(constantTimeEqual("abc", "abd"));
    EXPECT_FALSE(constantTimeEqual("abc", "ab"));
    EXPECT_TRUE(constantTimeEqual("", ""));
}

}  // namespace
}  // namespace club
