// The lobby's model without widgets: member list and sorting, chat lines and
// colours, credentials, guest ranks, the login reply, the watchdog, the name
// cache and the updater swap.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <fstream>
#include <random>

#include "lobby/chatlines.h"
#include "lobby/credentials.h"
#include "lobby/lobbyapp.h"
#include "lobby/namecache.h"
#include "lobby/roommodel.h"
#include "lobby/watchdog.h"
#include "shared/settings/settings.h"
#include "shared/text/sjis.h"

namespace lobby {
namespace {

namespace fs = std::filesystem;

// Builds a member record whose Shogi fields are always 3d, rating 222 and record 0,2, and whose Go
// record is always 4,1. Tests therefore vary only the number, name, Go rank text, Go rating and
// status. The status defaults to 7, which the rows below show as 対局希望.
protocol::MemberRecord record(std::int32_t number, std::string name, std::string goRank, int goRating,
                         std::int32_t status = 7) {
    protocol::MemberRecord r;
    r.number = number;
    r.name = std::move(name);
    r.goRank = std::move(goRank);
    r.goRating = goRating;
    r.goRecord = "4,1";
    r.shogiRank = "3d";
    r.shogiRating = 222;
    r.shogiRecord = "0,2";
    r.status = status;
    return r;
}

// Collects the row names in display order, so the result of a sort can be compared as one vector.
std::vector<std::string> names(const RoomMembers& m) {
    std::vector<std::string> out;
    for (const MemberRow& r : m.rows()) out.push_back(r.name);
    return out;
}

// ----- Member list ------------------------------------------------------------------

TEST(RankCell, ProfessionalRankTextWinsElseTheRatingDecides) {
    // Each case pairs a record's Go rank text and rating with the label and points the cell should
    // show. Among the amateur cases the boundary between 1級 and 初段 lies at 250, and 249 stays 1級.
    struct Case {
        std::string rankText;
        int rating;
        Room room;
        std::string label;
        int shownRating;
    } cases[] = {
        {"2p", 100, Room::Go, "ﾌﾟﾛ二段", 269},   // professional: label of the text, points of the rank
        {"3d", 250, Room::Go, "初段", 250},       // the record's rank text is not trusted; the rating is
        {"", 249, Room::Go, "1級", 249},
        {"", 77, Room::Go, "20級", 77},
        {"9p", 0, Room::Go, "ﾌﾟﾛ九段", 367},
    };
    for (const Case& c : cases) {
        RankCell cell = rankCellFor(record(1, "a", c.rankText, c.rating), c.room);
        EXPECT_EQ(cell.label, c.label) << c.rankText << " " << c.rating;
        EXPECT_EQ(cell.rating, c.shownRating) << c.rankText << " " << c.rating;
    }
    // The Shogi room reads the Shogi fields (rating 222 is 3d there).
    EXPECT_EQ(rankCellFor(record(1, "a", "2p", 100), Room::Shogi).label, "三段");
}

TEST(RoomMembers, SortsByEachColumn) {
    // The four records cover a professional, two dan ratings and a kyu rating, with statuses 6, 7,
    // 9 and 7. Each column therefore gives a different order.
    RoomMembers m(Room::Go);
    m.addListed(record(1, "carol", "", 120, 6));   // 14k 対局拒否
    m.addListed(record(2, "Bob", "1p", 0, 7));     // ﾌﾟﾛ初段 対局希望
    m.addListed(record(3, "alice", "", 300, 9));   // 5d 対局中
    m.addListed(record(4, "Dave", "", 250, 7));    // 1d 対局希望

    // Rank order puts the professional first and then falls by rating: Bob, then alice at 300,
    // Dave at 250 and carol at 120.
    m.sort(SortColumn::Rank);
    EXPECT_EQ(names(m), (std::vector<std::string>{"Bob", "alice", "Dave", "carol"}));
    m.sort(SortColumn::Name);  // letter case does not matter
    EXPECT_EQ(names(m), (std::vector<std::string>{"alice", "Bob", "carol", "Dave"}));
    m.sort(SortColumn::Status);  // by the status text; equal texts keep their order
    // Texts compare in the code page's order: 希望 before 拒否 before 対局中.
    EXPECT_EQ(names(m), (std::vector<std::string>{"Bob", "Dave", "carol", "alice"}));
    // The status column holds the text, not the code: code 7 shows 対局希望 and code 9 shows 対局中.
    EXPECT_EQ(m.rows()[0].status, "対局希望");
    EXPECT_EQ(m.rows()[3].status, "対局中");
}

TEST(RoomMembers, ResortKeepsTheLastColumnAfterChanges) {
    RoomMembers m(Room::Go);
    m.addListed(record(1, "b", "", 100));
    m.addListed(record(2, "a", "", 100));
    m.sort(SortColumn::Name);
    // The entered row is appended without sorting. resort reuses the Name column chosen earlier,
    // and the leading digit puts "0first" before the letters.
    m.addEntered(record(3, "0first", "", 360));
    m.resort();
    EXPECT_EQ(names(m), (std::vector<std::string>{"0first", "a", "b"}));
}

TEST(RoomMembers, EnteredMembersShowOnlyTheFirstFourStatuses) {
    // A code of 10 shows nothing for a member added by addEntered, but 観戦中 for one from the
    // initial list. Code 9 shows 対局中 either way.
    RoomMembers m(Room::Go);
    m.addEntered(record(1, "w", "", 100, 10));
    m.addEntered(record(2, "p", "", 100, 9));
    m.addListed(record(3, "l", "", 100, 10));
    EXPECT_EQ(m.row(1)->status, "");
    EXPECT_EQ(m.row(2)->status, "対局中");
    EXPECT_EQ(m.row(3)->status, "観戦中");
}

TEST(RoomMembers, UpdateKeepsMuteAndUnknownMembersChangeNothing) {
    RoomMembers m(Room::Go);
    m.addListed(record(1, "taro", "", 100));
    // setMuted reports whether the number was found. The mute flag belongs to the row and must
    // survive the update below, which replaces the fields taken from the record.
    ASSERT_TRUE(m.setMuted(1, true));
    protocol::MemberRecord changed = record(1, "taro2", "", 302, 6);
    changed.goRecord = "9,9";
    changed.introduction = "よろしく";
    EXPECT_TRUE(m.update(changed));
    const MemberRow* row = m.row(1);
    EXPECT_TRUE(row->muted);
    EXPECT_EQ(row->name, "taro2");
    // Rating 302 gives 五段 and code 6 gives 対局拒否. The update therefore recomputes the rank cell and
    // the status text as well as copying the raw fields.
    EXPECT_EQ(row->rank.label, "五段");
    EXPECT_EQ(row->status, "対局拒否");
    EXPECT_EQ(row->winsLosses, "9,9");
    EXPECT_EQ(row->introduction, "よろしく");

    // Number 7 is not in the list, so update, setStatus and remove each report the miss and leave
    // the single row in place.
    EXPECT_FALSE(m.update(record(7, "x", "", 1)));
    EXPECT_FALSE(m.setStatus(7, 6));
    EXPECT_FALSE(m.remove(7).has_value());
    EXPECT_EQ(m.size(), 1u);
    // setStatus returns true for a known member even when the code is unknown.
    EXPECT_TRUE(m.setStatus(1, 42));
    EXPECT_EQ(m.row(1)->status, "");  // an unknown code shows nothing
}

// ----- Chat lines -------------------------------------------------------------------

TEST(ChatLines, RoomChatSplitsNameAndTextAfterTheFirstMarker) {
    // The name ends at the first '>' and keeps it, while the later " > " stays in the text. The
    // time gets a trailing space, the text gets CR LF, and the name and text segments are indented
    // by kNameIndent.
    ChatLine line = roomChatLine("12:34", "Taro >hello > there");
    ASSERT_EQ(line.size(), 3u);
    EXPECT_EQ(line[0], (ChatSegment{"12:34 ", ChatColor::Time, 0}));
    EXPECT_EQ(line[1], (ChatSegment{"Taro >", ChatColor::Name, kNameIndent}));
    EXPECT_EQ(line[2], (ChatSegment{"hello > there\r\n", ChatColor::Text, kNameIndent}));

    // Without a '>' there is no name segment, and the text starts at indent 0.
    ChatLine plain = roomChatLine("00:00", "no marker here");
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[1], (ChatSegment{"no marker here\r\n", ChatColor::Text, 0}));
}

TEST(ChatLines, WhisperAndNoticeColours) {
    // A whisper splits name and text like room chat, but colours the text Whisper instead of Text.
    ChatLine w = whisperLine("09:05", "花子", "内緒です");
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[1], (ChatSegment{"花子 >", ChatColor::Name, kNameIndent}));
    EXPECT_EQ(w[2], (ChatSegment{"内緒です\r\n", ChatColor::Whisper, kNameIndent}));
    // A notice is a single Notice segment with CR LF appended and no time segment.
    EXPECT_EQ(noticeLine(enteredNotice("太郎")),
              (ChatLine{ChatSegment{"太郎さんが入室しました\r\n", ChatColor::Notice, 0}}));
    EXPECT_EQ(leftNotice("太郎"), "太郎さんが退出しました");
}

TEST(ChatLines, AlertWord) {
    // The word can match in the name part, as Taro does, or in the text part, as 囲碁 does.
    EXPECT_TRUE(matchesAlertWord("Taro >hi", "Taro"));
    EXPECT_TRUE(matchesAlertWord("Jiro >囲碁しよう", "囲碁"));
    EXPECT_FALSE(matchesAlertWord("Jiro >hi", "Taro"));
    EXPECT_FALSE(matchesAlertWord("Jiro >hi", ""));  // an empty word never matches
}

TEST(ChatLines, TimeStampsAndColours) {
    // 7:05:59 shows as 07:05, so the seconds are dropped rather than rounded up.
    protocol::DateTimeParts parts{2026, 12, 13, 7, 5, 59, 0};
    EXPECT_EQ(formatChatTime(protocol::oleDateFromParts(parts)), "07:05");
    EXPECT_EQ(formatChatTime(std::nan("")), "--:--");
    // The integers read as 0x00BBGGRR with red in the low byte. 15269631 is 0xE8FEFF, giving red
    // 0xFF = 255, green 0xFE = 254 and blue 0xE8 = 232.
    EXPECT_EQ(fromWindowsColor(15269631), (Rgb{255, 254, 232}));
    EXPECT_EQ(fromWindowsColor(1802574), (Rgb{78, 129, 27}));
    EXPECT_EQ(fromWindowsColor(10289403), (Rgb{251, 0, 157}));
}

TEST(ChatLines, TypedLine) {
    // Spaces are trimmed from both ends of the typed text before the "name >" prefix is added. A
    // blank or empty text gives an empty string.
    EXPECT_EQ(typedChatLine("太郎", "  こんにちは "), "太郎 >こんにちは");
    EXPECT_EQ(typedChatLine("太郎", "   "), "");
    EXPECT_EQ(typedChatLine("太郎", ""), "");
}

// ----- Credentials ------------------------------------------------------------------

TEST(CredentialRecord, LayoutAndRoundTrip) {
    // The fields are the save flag, id, password and member number, in that order.
    CredentialRecord r{true, "guest12345", "MTIzNDU=", "12345"};
    std::string bytes = encodeCredentialRecord(r);
    // The record is fixed at 78 bytes: one flag byte, a 33-byte id field at 1, a 33-byte password
    // field at 34 and an 11-byte number field at 67. The substrings show each text followed by its
    // NUL.
    ASSERT_EQ(bytes.size(), 78u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes.substr(1, 11), std::string("guest12345\0", 11));
    EXPECT_EQ(bytes.substr(34, 9), std::string("MTIzNDU=\0", 9));
    EXPECT_EQ(bytes.substr(67, 6), std::string("12345\0", 6));
    CredentialRead back = decodeCredentialRecord(bytes);
    ASSERT_EQ(back.status, CredentialStatus::Ok);
    EXPECT_EQ(back.record, r);
}

TEST(CredentialRecord, OverlongTextsAreCutOnCharacterBoundariesAndSizesChecked) {
    // Each text is longer than its field: 40 id bytes against 32, a 46-byte password against 32,
    // and 12 digits against 10.
    CredentialRecord r{false, std::string(40, 'i'), std::string(16, 'p') + "パスワード" + std::string(20, 'x'), "123456789012"};
    std::string bytes = encodeCredentialRecord(r);
    ASSERT_EQ(bytes.size(), 78u);
    EXPECT_EQ(bytes[33], '\0');  // every field keeps its NUL
    EXPECT_EQ(bytes[66], '\0');
    EXPECT_EQ(bytes[77], '\0');
    CredentialRead back = decodeCredentialRecord(bytes);
    EXPECT_FALSE(back.record.save);
    // The id is cut to 32 bytes, so the last byte of its 33-byte field can hold the NUL.
    EXPECT_EQ(back.record.id, std::string(32, 'i'));
    EXPECT_EQ(back.record.password, std::string(16, 'p') + "パスワード" + std::string(6, 'x'));  // 16 + 10 + 6 = 32 bytes
    EXPECT_EQ(back.record.number, "1234567890");
    // Any size other than 78, one byte short or one long, gives BadSize rather than a partial
    // read.
    EXPECT_EQ(decodeCredentialRecord(bytes.substr(0, 77)).status, CredentialStatus::BadSize);
    EXPECT_EQ(decodeCredentialRecord(bytes + "x").status, CredentialStatus::BadSize);
}

TEST(CredentialRecord, RandomBytesNeverBreakTheReader) {
    // A fixed seed makes every run draw the same 2000 buffers. Every fifth buffer gets a random
    // length below 100 and the rest get 78. A random length that happens to be 78 must still read
    // Ok, which is why the check uses the size and not the loop index.
    std::mt19937 rng(20261213);
    for (int i = 0; i < 2000; ++i) {
        std::string bytes(i % 5 == 0 ? rng() % 100 : 78, '\0');
        for (char& c : bytes) c = static_cast<char>(rng());
        CredentialRead r = decodeCredentialRecord(bytes);
        if (bytes.size() != 78) {
            EXPECT_EQ(r.status, CredentialStatus::BadSize);
            continue;
        }
        EXPECT_EQ(r.status, CredentialStatus::Ok);
        EXPECT_LE(sjis::byteWidth(r.record.id), 33u * 3);
        // What was read writes back to 78 bytes.
        EXPECT_EQ(encodeCredentialRecord(r.record).size(), 78u);
    }
}

TEST(CredentialRecord, MemberFilePassword) {
    // A member file password is the text plus one NUL. Reading stops at the first NUL and also
    // accepts a text that has none.
    EXPECT_EQ(encodeMemberPassword("secret"), std::string("secret\0", 7));
    EXPECT_EQ(decodeMemberPassword(std::string("secret\0junk", 11)), "secret");
    EXPECT_EQ(decodeMemberPassword("nonul"), "nonul");
}

TEST(Guest, Base64AndIds) {
    struct Case {
        std::string in, out;
    } vectors[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
                   {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe", "//4="}};
    // Output is padded with '=' to a multiple of four characters, and bytes above 0x7F are encoded
    // like any other: "\xff\xfe" gives "//4=".
    for (const Case& c : vectors) EXPECT_EQ(base64(c.in), c.out) << c.in;
    EXPECT_EQ(guestPassword(12345, 0), "MTIzNDU=");  // a server without guest secrets
    // With a nonzero secret the password is the base64 of the number, a hyphen and the secret. A
    // zero secret gives the fixed text checked just above.
    EXPECT_EQ(guestPassword(12345, 4000000000u), base64("12345-4000000000"));
    EXPECT_EQ(guestId(12345), "guest12345");
}

TEST(Guest, RankListsAndCodes) {
    struct Case {
        int index;
        std::string goItem, goCode, shogiItem, shogiCode;
    } cases[] = {
        {0, "八段", "8d", "五段", "5d"},       {4, "四段", "4d", "初段", "1d"},
        {5, "三段", "3d", "１級", "1k"},       {7, "初段", "1d", "３級", "3k"},
        {8, "１級", "1k", "４級", "4k"},       {14, "７級", "7k", "１０級", "10k"},
        {17, "１０級", "10k", "１３級", "13k"},      {19, "１２級", "12k", "１５級", "15k"},      {20, "１３級", "13k", "", "10k"},
        {22, "１５級", "15k", "", "10k"},      {-1, "", "10k", "", "10k"},
    };
    // Index 0 is the strongest item of each list: 八段 for Go and 五段 for Shogi. Items use full-width
    // digits while codes use ASCII. Shogi columns are only checked below kShogiRankCount. Index -1
    // gives an empty item and the code 10k.
    for (const Case& c : cases) {
        EXPECT_EQ(goRankItem(c.index), c.goItem) << c.index;
        EXPECT_EQ(goRankCode(c.index), c.goCode) << c.index;
        if (c.index < kShogiRankCount) {
            EXPECT_EQ(shogiRankItem(c.index), c.shogiItem) << c.index;
            EXPECT_EQ(shogiRankCode(c.index), c.shogiCode) << c.index;
        }
    }
    // The unselected index shows the １０級 item in both lists.
    EXPECT_EQ(goRankItem(kGoRankUnselected), "１０級");
    EXPECT_EQ(shogiRankItem(kShogiRankUnselected), "１０級");
    // The confirmation joins a fixed warning, the name and both rank items with CR LF, using
    // full-width colons and spaces.
    EXPECT_EQ(guestConfirmation("太郎", "初段", "１０級"),
              "段級位の変更はできません。\r\n入力した段級位でよろしいですか？\r\n\r\nお名前　　：太郎\r\n"
              "囲碁段級位：初段\r\n将棋段級位：１０級");
}

TEST(LoginReply, RefusalAndVersionCheck) {
    // makeVersion(2, 5) is the server's minimum. makeVersion(1, 65535) is still TooOld, so the
    // first part outranks any value of the second.
    const std::uint32_t required = protocol::makeVersion(2, 5);
    struct Case {
        std::int32_t member;
        std::uint32_t program;
        LoginOutcome outcome;
    } cases[] = {
        {-1, protocol::makeVersion(9, 9), LoginOutcome::Refused},
        {7, protocol::makeVersion(2, 4), LoginOutcome::TooOld},
        {7, protocol::makeVersion(2, 5), LoginOutcome::Accepted},
        {7, protocol::makeVersion(3, 0), LoginOutcome::Accepted},
        {7, protocol::makeVersion(1, 65535), LoginOutcome::TooOld},
    };
    // A negative member number is Refused even with a newer program, so refusal is decided before
    // the versions.
    for (const Case& c : cases)
        EXPECT_EQ(classifyLoginReply(protocol::LoginReply{c.member, 0, required}, c.program), c.outcome)
            << c.member << " " << c.program;
    // The comparison is unsigned: a required version with the top bit set refuses everything below it.
    EXPECT_EQ(classifyLoginReply(protocol::LoginReply{1, 0, 0x80000000u}, protocol::makeVersion(3, 0)), LoginOutcome::TooOld);
}

// ----- Watchdog -----------------------------------------------------------------------

TEST(Watchdog, FortyWholeSecondsAreAllowedFortyOneAreNot) {
    // The clock is a shared time point that the test moves by hand, and the Watchdog reads it
    // through its time source. Expiry is therefore checked without real waiting.
    auto now = std::make_shared<Watchdog::TimePoint>(std::chrono::hours(5));
    Watchdog dog([now] { return *now; });
    *now += std::chrono::seconds(40);
    EXPECT_FALSE(dog.expired());
    *now += std::chrono::milliseconds(999);
    EXPECT_FALSE(dog.expired());  // 40.999 s are 40 whole seconds
    *now += std::chrono::milliseconds(1);
    EXPECT_TRUE(dog.expired());
    // touch restarts the count at the current time, so 41 further seconds are needed to expire
    // again.
    dog.touch();
    EXPECT_FALSE(dog.expired());
    *now += std::chrono::seconds(41);
    EXPECT_TRUE(dog.expired());
}

// ----- Name cache ---------------------------------------------------------------------

TEST(NameCache, WritesOnceAndReadsBackInAnotherRun) {
    // The cache file lives in a temporary folder that is removed when the test ends.
    QTemporaryDir dir;
    fs::path file = fs::path(dir.path().toStdString()) / "gotemp.ini";
    {
        NameCache cache(file);
        cache.put(12, "太郎");
        // The name carries CR LF and an ini section and key. After the reload below, each CR and
        // each LF has become a space.
        cache.put(7, "evil\r\n[person]\r\n7=spoof");
        EXPECT_FALSE(fs::exists(file));  // nothing before the flush
        ASSERT_TRUE(cache.flush());
        EXPECT_EQ(cache.name(12), "太郎");
    }
    // A fresh cache on the same file reads what the first one flushed.
    NameCache again(file);
    EXPECT_EQ(again.name(12), "太郎");
    EXPECT_EQ(again.name(7), "evil  [person]  7=spoof");  // a name cannot start a line
    EXPECT_FALSE(again.name(99).has_value());
    again.put(99, "花子");
    ASSERT_TRUE(again.flush());
    NameCache third(file);
    EXPECT_EQ(third.name(12), "太郎");  // earlier names survive a later run's write
    EXPECT_EQ(third.name(99), "花子");
    // remove deletes the file itself, not only the entries.
    third.remove();
    EXPECT_FALSE(fs::exists(file));
}

TEST(NameCache, LivesOwnerOnlyInAFolderOfThisUserOnly) {
    QTemporaryDir dir;
    const fs::path temp = dir.path().toStdString();
    // nameCachePath places gotemp.ini in a folder below the given temp directory, not directly in
    // it.
    const fs::path file = settings::nameCachePath(temp);
    EXPECT_EQ(file.filename(), "gotemp.ini");
    EXPECT_NE(file.parent_path(), temp);
    NameCache cache(file);
    cache.put(1, "太郎");
    ASSERT_TRUE(cache.flush());
    // Masking with perms::all drops the other permission bits, so the check is that the file is
    // owner read and write only and the folder owner only.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    // A folder planted as a link to somewhere else is not used.
    const fs::path other = temp / "other";
    fs::create_directory(other);
    const fs::path planted = temp / "planted";
    // planted is a directory symlink to other. A flush through it must fail and must leave no file
    // in other.
    fs::create_directory_symlink(other, planted);
    NameCache spoofed(planted / "gotemp.ini");
    spoofed.put(2, "花子");
    EXPECT_FALSE(spoofed.flush());
    EXPECT_FALSE(fs::exists(other / "gotemp.ini"));
}

// ----- Updater swap ---------------------------------------------------------------------

TEST(UpdaterSwap, OnlyWithANewUpdater) {
    QTemporaryDir dir;
    fs::path folder(dir.path().toStdString());
    auto write = [&](const char* name, const char* text) { std::ofstream(folder / name) << text; };
    auto read = [&](const char* name) {
        std::ifstream in(folder / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // With only DL.exe present there is nothing to swap: the call returns false and DL.exe keeps
    // its text.
    write("DL.exe", "old");
    EXPECT_FALSE(swapUpdater(folder));
    EXPECT_EQ(read("DL.exe"), "old");
    write("DL2.exe", "new");
    // Once DL2.exe exists, its text replaces DL.exe, and neither DL2.exe nor DL0.exe is left in
    // the folder.
    EXPECT_TRUE(swapUpdater(folder));
    EXPECT_EQ(read("DL.exe"), "new");
    EXPECT_FALSE(fs::exists(folder / "DL2.exe"));
    EXPECT_FALSE(fs::exists(folder / "DL0.exe"));
}

}  // namespace
}  // namespace lobby
