/*
 * Tests for the KIF reader and writer: saving writes Shift_JIS lines with CRLF, fixed move columns
 * and time fields, and reading turns the bytes back into a header, moves, times and a result, or
 * an error naming the faulty line and keeping the moves before it. Game::save produces the bytes
 * and readKif parses them, while Game::load replays a KifRecord. detectEncoding chooses between
 * Shift_JIS and UTF-8 from the file name and bytes. Fixtures from other programs and random,
 * mutated and truncated bytes check that reading never leaves a Game inconsistent.
 */
#include "shogi/engine/kif.h"

#include <gtest/gtest.h>

#include <random>

#include "shared/text/sjis.h"
#include "shogi/engine/game.h"
#include "shogi/engine/tests/test_support.h"

namespace shogi {
namespace {

using test::dataPath;
using test::readFile;

// Encodes each UTF-8 line as Shift_JIS and ends it with CRLF, the form the writer produces, so
// expected files can be written here as readable text.
std::string sjisLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += sjis::fromUtf8(l) + "\r\n";
    return out;
}

const std::vector<std::string> kOwnHeader = {
    "# ----  将棋 棋譜ファイル  ----", "# ファイル名：C:\\kifu\\0453_1407.kif", "開始日時：2004/03/05(金) 14:07:00",
    "手合割：平手", "先手：alice", "後手：bob", "手数----指手---------消費時間--",
};

TEST(KifWriter, SavingAtTheStartWritesTheSevenHeaderLines) {
    Game g;
    GameSetup s;
    s.blackName = "alice";
    s.whiteName = "bob";
    s.startTime = DateTime{2004, 3, 5, 14, 7, 0};
    g.newGame(s);
    // With no moves the saved file is exactly the header.
    EXPECT_EQ(g.save("C:\\kifu\\0453_1407.kif"), sjisLines(kOwnHeader));
}

TEST(KifWriter, MoveLinesHaveFixedColumns) {
    Game g;
    GameSetup s;
    s.blackName = "alice";
    s.whiteName = "bob";
    s.startTime = DateTime{2004, 3, 5, 14, 7, 0};
    g.newGame(s);
    g.makeMove(g.boardMove(2, 6, 2, 5), 7);
    g.makeMove(g.boardMove(2, 2, 2, 3), 725);
    g.makeMove(g.boardMove(2, 5, 2, 4), 3600 * 2);
    g.makeMove(g.boardMove(2, 3, 2, 4), 1);
    std::vector<std::string> lines = kOwnHeader;
    // The bracketed times are the move's time as minutes:seconds and the side's running total as
    // hours:minutes:seconds; 725 seconds gives 12:05.
    lines.push_back("   1 ７六歩(77)   ( 0:07/00:00:07)");
    lines.push_back("   2 ７四歩(73)   (12:05/00:12:05)");
    // Minutes are not wrapped at 60, so 7200 seconds is 120:00, and the first side's total is 7 +
    // 7200 = 7207 seconds, 02:00:07.
    lines.push_back("   3 ７五歩(76)   (120:00/02:00:07)");
    // A move to the cell of the previous move is written with 同 instead of the destination; the
    // second side's total is 725 + 1 = 726 seconds, 00:12:06.
    lines.push_back("   4 同　歩(74)   ( 0:01/00:12:06)");
    EXPECT_EQ(g.save("C:\\kifu\\0453_1407.kif"), sjisLines(lines));
}

TEST(KifWriter, StartTimeAndProposedName) {
    // The weekday is written in brackets after the date.
    EXPECT_EQ(formatStartTime(DateTime{2004, 3, 5, 14, 7, 0}), "2004/03/05(金) 14:07:00");
    EXPECT_EQ(formatStartTime(DateTime{2026, 12, 13, 0, 0, 9}), "2026/12/13(日) 00:00:09");
    // The expected names give the two-digit year, then day and month without padding, then an
    // underscore and the hour and minute.
    EXPECT_EQ(proposedFileName(DateTime{2004, 3, 5, 14, 7, 0}), "0453_1407.kif");
    EXPECT_EQ(proposedFileName(DateTime{2010, 11, 25, 9, 5, 0}), "102511_0905.kif");
}

// Random games saved and read back give the same header, moves and times.
TEST(KifReader, RoundTripsSeededRandomGames) {
    std::mt19937 rng(5150);
    for (int game = 0; game < 40; ++game) {
        Game g;
        GameSetup s;
        s.handicap = game % kHandicaps;
        s.blackName = "先手" + std::to_string(game);
        s.whiteName = "後手 name";
        s.startTime = DateTime{2020 + game % 5, 1 + game % 12, 1 + game % 28, game % 24, game % 60, 30};
        g.newGame(s);
        for (int ply = 0; ply < 120; ++ply) {
            const MoveWord m = test::randomMove(g.position(), rng);
            if (m == MoveWord()) break;
            // Each move gets a random time between 1 and 900 seconds, so the times and totals are
            // round-tripped too.
            ASSERT_EQ(g.makeMove(m, 1 + static_cast<int>(rng() % 900)).status, MoveStatus::kMade);
        }
        const std::string bytes = g.save("/tmp/x.kif");
        const KifRecord r = readKif(bytes);
        // On failure the message names the line and text the reader stopped at.
        ASSERT_FALSE(r.error.has_value()) << r.error->line << " " << r.error->text;
        EXPECT_EQ(r.header.handicap, s.handicap);
        EXPECT_EQ(r.header.blackName, s.blackName);
        EXPECT_EQ(r.header.whiteName, s.whiteName);
        EXPECT_EQ(r.header.startTime, s.startTime);
        ASSERT_EQ(r.moves.size(), g.record().entries().size());
        for (std::size_t k = 0; k < r.moves.size(); ++k) {
            const RecordEntry& want = g.record().entries()[k];
            EXPECT_EQ(r.moves[k].move, want.move) << "game " << game << " move " << k + 1;
            EXPECT_EQ(r.moves[k].seconds, want.seconds);
            EXPECT_EQ(r.moves[k].total, want.total);
        }
        // Loading replays to the same position and move list.
        Game loaded;
        loaded.load(r);
        EXPECT_EQ(loaded.position().board(), g.position().board());
        EXPECT_EQ(loaded.position().hand(0), g.position().hand(0));
        EXPECT_EQ(loaded.position().hand(1), g.position().hand(1));
        EXPECT_EQ(loaded.moveList(), g.moveList());
        EXPECT_EQ(loaded.sideToMove(), g.sideToMove());
        EXPECT_TRUE(loaded.consistent());
        // The check mark is not in the file, so loading must recompute it per move to match the
        // played game.
        for (std::size_t k = 0; k < r.moves.size(); ++k)
            EXPECT_EQ(loaded.record().entries()[k].check, g.record().entries()[k].check);
    }
}

TEST(KifReader, TimesAndMissingTotals) {
    std::vector<std::string> lines = kOwnHeader;
    lines.push_back("   1 ７六歩(77)   (12:05/00:12:05)");
    lines.push_back("   2 ３四歩(33)   ( 0:03/00:00:03)");
    lines.push_back("   3 ２六歩(27)   ( 0:04/00:12:09)");
    lines.push_back("   4 ８四歩(83)   ( 0:05/00:00:00)");
    lines.push_back("   5 ２五歩(26)   ( 0:06/00:00:00)");
    const KifRecord r = readKif(sjisLines(lines));
    ASSERT_EQ(r.moves.size(), 5u);
    EXPECT_EQ(r.moves[0].seconds, 725);
    EXPECT_EQ(r.moves[0].total, 725);
    // Move 4 belongs to the second side, whose previous move 2 totalled 3 seconds.
    EXPECT_EQ(r.moves[3].total, 3) << "a zero total is that of the side's move before";
    // Move 3's total, 00:12:09, is 725 + 4 = 729 seconds, which move 5 inherits because its
    // written total is zero.
    EXPECT_EQ(r.moves[4].total, 725 + 4) << "the total of move 3";
}

// One malformed file: the move lines after the header, the fault expected and how many moves are
// read before the bad line.
struct RejectCase {
    const char* name;
    std::vector<std::string> moveLines;
    KifFault fault;
    std::size_t movesKept;
};

TEST(KifReader, RejectedLinesKeepTheMovesBefore) {
    const RejectCase cases[] = {
        {"bishop drop with none in hand", {"   1 ５五角打     ( 0:01/00:00:01)"}, KifFault::kNotInHand, 0},
        {"同 on the first move", {"   1 同　歩(77)   ( 0:01/00:00:01)"}, KifFault::kSameOnFirstMove, 0},
        {"wrong piece on the source", {"   1 ７六香(77)   ( 0:01/00:00:01)"}, KifFault::kBadSource, 0},
        {"pawn jumping two cells", {"   1 ７五歩(77)   ( 0:01/00:00:01)"}, KifFault::kIllegalMove, 0},
        {"promotion outside the zone", {"   1 ７六歩成(77) ( 0:01/00:00:01)"}, KifFault::kIllegalMove, 0},
        {"unknown piece name", {"   1 ７六駒(77)   ( 0:01/00:00:01)"}, KifFault::kUnknownPiece, 0},
        {"no destination", {"   1 歩(77)"}, KifFault::kBadDestination, 0},
        {"no source", {"   1 ７六歩"}, KifFault::kBadSource, 0},
        {"moving the opponent's piece",
         {"   1 ７六歩(77)   ( 0:01/00:00:01)", "   2 ６六歩(67)   ( 0:01/00:00:01)"},
         KifFault::kBadSource,
         1},
        {"a line that is no move",
         {"   1 ７六歩(77)   ( 0:01/00:00:01)", "   2 ３四歩(33)   ( 0:01/00:00:01)", "なにか"},
         KifFault::kUnreadableLine,
         2},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines = kOwnHeader;
        lines.insert(lines.end(), c.moveLines.begin(), c.moveLines.end());
        const KifRecord r = readKif(sjisLines(lines));
        ASSERT_TRUE(r.error.has_value()) << c.name;
        EXPECT_EQ(r.error->fault, c.fault) << c.name;
        // The bad line is always the last one, so its 1-based number equals the line count, header
        // included.
        EXPECT_EQ(r.error->line, static_cast<int>(lines.size())) << c.name;
        EXPECT_EQ(r.error->text, lines.back()) << c.name;
        EXPECT_EQ(r.moves.size(), c.movesKept) << c.name;
        // A fault in a move line still keeps the header already read.
        EXPECT_EQ(r.header.blackName, "alice") << c.name;
    }
}

TEST(KifReader, HeaderFaults) {
    const KifRecord unknown = readKif(sjisLines({"手合割：十一枚落ち", "手数----指手---------消費時間--"}));
    ASSERT_TRUE(unknown.error.has_value());
    EXPECT_EQ(unknown.error->fault, KifFault::kUnknownHandicap);
    EXPECT_EQ(unknown.error->line, 1);
    // A diagram that stops after its first row names its first line.
    const KifRecord diagram = readKif(sjisLines({"後手の持駒：なし", "  ９ ８ ７ ６ ５ ４ ３ ２ １",
                                                 "+---------------------------+", "|v香v桂v銀v金v玉v金v銀v桂v香|一"}));
    ASSERT_TRUE(diagram.error.has_value());
    EXPECT_EQ(diagram.error->fault, KifFault::kBoardDiagram);
    // The fault names the line where the diagram starts, not the row where it stops.
    EXPECT_EQ(diagram.error->line, 1);
    EXPECT_FALSE(describe(KifFault::kBoardDiagram).empty());
}

TEST(KifReader, FileWithoutAnyRecordLineIsRefused) {
    struct Case {
        std::vector<std::string> lines;
        bool refused;
        int line;
    };
    // Only a non-empty file with no line the reader recognises is refused, and the line it names
    // is the first non-blank one, 1 and 3 here.
    const Case cases[] = {
        {{"hello", "world"}, true, 1},
        {{"", "  ", "ただの文章です"}, true, 3},
        {{}, false, 0},                                  // an empty file is an empty game
        {{"開始日時：2026/12/13"}, false, 0},            // a header alone
        {{"# 棋譜ファイル", "その他"}, false, 0},          // a comment marks a record
        {{"手数----指手---------消費時間--"}, false, 0},  // the column line alone
    };
    for (const Case& c : cases) {
        const KifRecord r = readKif(sjisLines(c.lines));
        EXPECT_EQ(r.error.has_value(), c.refused) << (c.lines.empty() ? "" : c.lines.back());
        if (c.refused && r.error) {
            EXPECT_EQ(r.error->fault, KifFault::kNotARecord);
            EXPECT_EQ(r.error->line, c.line);
        }
    }
}

TEST(KifReader, ImpossibleMoveFixtureNamesItsLine) {
    const KifRecord r = readKif(readFile(dataPath("shogi_impossible_rook_move.kif")));
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(r.error->line, 10);
    EXPECT_EQ(r.error->text, "   3 ５五飛(28)   ( 0:01/00:00:08)");
    EXPECT_EQ(r.error->fault, KifFault::kIllegalMove);
    EXPECT_EQ(r.moves.size(), 2u);
    EXPECT_EQ(r.header.startTime, (DateTime{2004, 3, 5, 14, 7, 0}));
}

// Files of other programs: extra headers, padded values, comments, bookmarks,
// a branch mark, a result line and a 変化 block, in each encoding.
TEST(KifReader, OtherProgramsFilesInEveryEncoding) {
    struct Case {
        const char* file;
        KifEncoding expected;
    };
    const Case cases[] = {
        {"shogi_branches_comments_sjis.kif", KifEncoding::kShiftJis},
        {"shogi_branches_comments_utf8.kifu", KifEncoding::kUtf8},
        {"shogi_branches_comments_utf8_bom.kif", KifEncoding::kUtf8},
    };
    for (const auto& c : cases) {
        const std::string bytes = readFile(dataPath(c.file));
        ASSERT_FALSE(bytes.empty()) << c.file;
        // The encoding is detected from the name and the bytes, then passed to the reader
        // explicitly.
        const KifEncoding encoding = detectEncoding(c.file, bytes);
        EXPECT_EQ(encoding, c.expected) << c.file;
        const KifRecord r = readKif(bytes, encoding);
        EXPECT_FALSE(r.error.has_value()) << c.file << ": " << (r.error ? r.error->text : "");
        EXPECT_EQ(r.header.handicap, 0) << c.file;
        EXPECT_EQ(r.header.blackName, "山田　太郎") << c.file;
        EXPECT_EQ(r.header.whiteName, "佐藤　花子") << c.file;
        EXPECT_EQ(r.header.startTime, (DateTime{2024, 5, 1, 10, 0, 0})) << c.file;
        EXPECT_EQ(r.result, "投了") << c.file;
        ASSERT_EQ(r.moves.size(), 5u) << c.file;
        EXPECT_TRUE(r.moves[2].move.promotes());
        // The fourth move captures a promoted bishop, recorded as the piece it was.
        EXPECT_EQ(r.moves[3].move.captured(), makePiece(kHorse, 0));
        EXPECT_TRUE(r.moves[4].move.isDrop());
        EXPECT_EQ(r.moves[4].total, 45);
        Game g;
        g.load(r);
        // 打 is left out of the move list when no bishop on the board could reach the cell.
        EXPECT_EQ(g.moveList().back(), "  5 ▲４五角") << c.file;  // no other bishop: no 打
        EXPECT_EQ(g.moveList()[4], "  4 ▽同　銀") << c.file;
        // Auto-detection agrees with the name-based choice.
        EXPECT_EQ(readKif(bytes).moves.size(), 5u) << c.file;
    }
}

TEST(KifReader, HandicapFileStartsWithTheGiverAndStopsAtAnInterruption) {
    const KifRecord r = readKif(readFile(dataPath("shogi_handicap_interrupted.kif")));
    EXPECT_FALSE(r.error.has_value());
    EXPECT_EQ(r.header.handicap, 1);
    EXPECT_EQ(r.header.blackName, "下手さん");
    EXPECT_EQ(r.header.whiteName, "上手さん");
    EXPECT_EQ(r.result, "中断");
    ASSERT_EQ(r.moves.size(), 2u);
    // In this handicap file the first move belongs to side 1.
    EXPECT_EQ(r.moves[0].move.side(), 1);
    Game g;
    g.load(r);
    EXPECT_EQ(g.moveList()[1], "  1 ▽３四歩");
    EXPECT_EQ(g.turnText(), "上手の手番です。");
}

TEST(KifReader, EncodingDetection) {
    const std::string sjisBytes = sjis::fromUtf8("手合割：平手");
    const std::string utf8Bytes = "手合割：平手";
    EXPECT_EQ(detectEncoding("a.kif", sjisBytes), KifEncoding::kShiftJis);
    EXPECT_EQ(detectEncoding("a.kif", utf8Bytes), KifEncoding::kUtf8);
    // A .kifu name, in any letter case, means UTF-8 even when the bytes are Shift_JIS.
    EXPECT_EQ(detectEncoding("a.KIFU", sjisBytes), KifEncoding::kUtf8);
    // Bytes that fit both encodings fall back to Shift_JIS for a .kif name.
    EXPECT_EQ(detectEncoding("a.kif", "plain ascii"), KifEncoding::kShiftJis);
}

// Random bytes, mutated files and every truncation are read without harm; a
// truncated file gives a prefix of the full record's moves.
TEST(KifReader, SurvivesRandomBytesMutationsAndTruncation) {
    const std::string good = readFile(dataPath("shogi_branches_comments_sjis.kif"));
    const KifRecord full = readKif(good);
    ASSERT_EQ(full.moves.size(), 5u);
    std::mt19937 rng(77);
    for (int i = 0; i < 400; ++i) {
        std::string bytes(rng() % 3000, '\0');
        for (char& b : bytes) b = static_cast<char>(rng() & 0xFF);
        // The encoding cycles through the first three enum values so each decoder sees random
        // input.
        const KifRecord r = readKif(bytes, static_cast<KifEncoding>(i % 3));
        Game g;
        g.load(r);
        EXPECT_TRUE(g.consistent());
    }
    for (int i = 0; i < 400; ++i) {
        std::string bytes = good;
        for (int k = 0; k < 1 + static_cast<int>(rng() % 8); ++k)
            bytes[rng() % bytes.size()] = static_cast<char>(rng() & 0xFF);
        const KifRecord r = readKif(bytes);
        Game g;
        g.load(r);
        EXPECT_TRUE(g.consistent());
        // A mutated line can add moves only within a small bound, so the reader cannot run away on
        // damaged input.
        EXPECT_LE(r.moves.size(), 100u);
    }
    // Every prefix length, from empty to the whole file, must yield at most the full record's
    // moves, and the same moves in order.
    for (std::size_t n = 0; n <= good.size(); ++n) {
        const KifRecord r = readKif(good.substr(0, n));
        ASSERT_LE(r.moves.size(), full.moves.size());
        for (std::size_t k = 0; k < r.moves.size(); ++k) EXPECT_EQ(r.moves[k].move, full.moves[k].move) << n;
    }
}

}  // namespace
}  // namespace shogi
