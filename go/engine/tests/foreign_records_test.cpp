// Records written by other programs: their charsets and encodings, setup
// (AB, AW, AE) inside the main line, and moves the rules refuse.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "go/engine/charset.h"
#include "go/engine/recordfile.h"
#include "go/engine/tests/test_util.h"
#include "shared/text/sjis.h"

namespace go {
namespace {

using records::CharsetOutcome;
using test::expectConsistent;
using test::rowsOf;

// Joins the fixture name to the directory given by the SUIBAN_TEST_DATA macro.
std::string dataFile(const char* name) { return std::string(SUIBAN_TEST_DATA) + "/" + name; }

// Saved copies go into a go_engine folder under SUIBAN_TEST_OUTPUT; create_directories makes it on
// first use and leaves an existing folder alone.
std::string outputFile(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(SUIBAN_TEST_OUTPUT) / "go_engine";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// Writes each UTF-16 code unit as two bytes in the chosen order, with no byte order mark;
// characters outside the basic plane arrive as their two surrogate units. For example, u"A"
// becomes 0x00 0x41 big-endian and 0x41 0x00 little-endian.
std::string utf16(std::u16string_view text, bool bigEndian) {
    std::string out;
    for (char16_t u : text) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

// To cover a new encoding, add a row here.
TEST(Charsets, EveryEncodingRecordsArriveIn) {
    // Each row pairs raw record bytes with a UTF-8 fragment that must appear in the decoded text
    // and the outcome the decoder must report.
    struct Row {
        const char* what;
        std::string bytes;
        std::string contains;  // UTF-8
        CharsetOutcome outcome;
    };
    const std::string korean = "(;PB[이세돌]PW[박정환])";
    // Other is expected for every decoding that is neither UTF-8 nor Shift-JIS, whether a CA label
    // or a byte order mark chose it. The Latin-1 spellings differ in case and punctuation and are
    // all accepted, and 0x93/0x94 under an ISO-8859-1 label come out as curly quotes, so Latin-1
    // is read with Windows-1252's extra characters. A lone surrogate decodes to the replacement
    // character with InvalidText, and an unknown CA still yields readable text.
    const Row rows[] = {
        {"UTF-16 LE with its mark", "\xFF\xFE" + utf16(u"(;PB[本因坊]CA[UTF-16])", false), "PB[本因坊]",
         CharsetOutcome::Other},
        {"UTF-16 BE with its mark", "\xFE\xFF" + utf16(u"(;PB[本因坊])", true), "PB[本因坊]", CharsetOutcome::Other},
        {"UTF-16 LE without a mark", utf16(u"(;PW[秀策])", false), "PW[秀策]", CharsetOutcome::Other},
        {"UTF-16 with a lone surrogate", "\xFF\xFE" + utf16(u"(;PB[a\xD800])", false), "PB[a\xEF\xBF\xBD]",
         CharsetOutcome::InvalidText},
        {"UTF-8 mark without CA", "\xEF\xBB\xBF(;PB[秀策])", "PB[秀策]", CharsetOutcome::Utf8},
        {"CA[UTF-8]", "(;CA[UTF-8]PB[秀策])", "PB[秀策]", CharsetOutcome::Utf8},
        {"CA[ISO8859_1]", "(;CA[ISO8859_1]PB[M\xFCller])", "PB[Müller]", CharsetOutcome::Other},
        {"CA[ISO-8859-1]", "(;CA[ISO-8859-1]PB[Fran\xE7ois])", "PB[François]", CharsetOutcome::Other},
        {"CA[iso_8859-1]", "(;CA[iso_8859-1]PB[Ren\xE9])", "PB[René]", CharsetOutcome::Other},
        {"CA[Latin-1]", "(;CA[Latin-1]PB[\xC5se])", "PB[Åse]", CharsetOutcome::Other},
        {"CA[latin1]", "(;CA[latin1]PB[\xD8ystein])", "PB[Øystein]", CharsetOutcome::Other},
        {"CA[L1]", "(;CA[L1]PB[\xDF])", "PB[ß]", CharsetOutcome::Other},
        {"CA[windows-1252]", "(;CA[windows-1252]C[\x80 5])", "C[€ 5]", CharsetOutcome::Other},
        {"Latin-1 read as Windows-1252", "(;CA[ISO-8859-1]C[\x93quoted\x94])", "C[“quoted”]", CharsetOutcome::Other},
        {"CA[US-ASCII]", "(;CA[US-ASCII]PB[abc])", "PB[abc]", CharsetOutcome::Other},
        {"CA[ISO8859_15]", "(;CA[ISO8859_15]C[\xA4])", "C[€]", CharsetOutcome::Other},
        {"CA[EUC-JP]", "(;CA[EUC-JP]PB[\xCB\xDC\xB0\xF8])", "PB[本因]", CharsetOutcome::Other},
        {"Shift-JIS without CA", sjis::fromUtf8("(;PB[本因坊])"), "PB[本因坊]", CharsetOutcome::ShiftJis},
        {"UTF-8 without CA, not Shift-JIS", korean, "PB[이세돌]", CharsetOutcome::Utf8},
        {"neither", "(;PB[\xFD\xFE])", "PB[", CharsetOutcome::InvalidText},
        {"an unknown CA", "(;CA[KLINGON]PB[x])", "PB[x]", CharsetOutcome::UnknownCharset},
    };
    // The Korean row tests the fallback to UTF-8 only if that text fails as Shift-JIS; this checks
    // that reading it as Shift-JIS really produces the replacement character.
    ASSERT_NE(sjis::toUtf8(korean).find("\xEF\xBF\xBD"), std::string::npos) << "the UTF-8 row is no Shift-JIS";
    for (const Row& r : rows) {
        const records::DecodedText d = decodeRecordBytes(r.bytes);
        EXPECT_NE(d.text.find(r.contains), std::string::npos) << r.what << ": " << d.text;
        EXPECT_EQ(d.outcome, r.outcome) << r.what;
        // Every row, including the failing ones, must decode to valid UTF-8.
        EXPECT_TRUE(sjis::isValidUtf8(d.text)) << r.what;
    }
}

// One fixture file, the board it must end on as row strings, and the number of moves it holds.
struct FileCase {
    const char* file;
    std::vector<std::string> rows;  // the final board
    int moves;
};

// Each fixture reads to the right final position, and the file saved from it
// reads back to the same moves and position.
TEST(ForeignRecords, FixturesReadToTheirPositionAndSaveBackEqual) {
    const FileCase cases[] = {
        {"ae_removes_dead_stones.sgf",
         {".........", "...X.O...", "...X.O...", "...X.O...", "...X.O...", "...X.O...", "...X.O...", "...X.O...",
          "........."},
         18},
        {"utf16_bom.sgf",
         {".........", ".........", "..X...O..", ".........", ".........", ".........", "..X...O..", ".........",
          "........."},
         4},
        {"latin1_iso8859_1.sgf",
         {".........", ".........", "..O...X..", ".........", "....X....", ".........", ".........", ".........",
          "........."},
         3},
        {"utf8_without_ca.sgf",
         {".........", ".........", ".........", ".........", "....X.O..", ".........", "..X......", ".........",
          "........."},
         3},
    };
    for (const FileCase& c : cases) {
        Game game;
        const FileLoadReport report = loadRecordFile(game, dataFile(c.file));
        ASSERT_TRUE(report.loaded) << c.file;
        // The streamed message is evaluated only when the expectation fails, so front() is reached
        // only when problems is non-empty.
        EXPECT_TRUE(report.problems.empty()) << c.file << ": " << problemText(report.problems.front());
        EXPECT_EQ(rowsOf(game.board()), c.rows) << c.file;
        EXPECT_EQ(game.moves().lastIndex(), c.moves) << c.file;
        expectConsistent(game.board());
        // Navigation shows the same final position.
        game.goFirst();
        game.goLast();
        EXPECT_EQ(rowsOf(game.board()), c.rows) << c.file;

        // The saved_ prefix keeps the written copy from taking the fixture's name.
        const std::string path = outputFile(std::string("saved_") + c.file);
        std::string error;
        ASSERT_TRUE(saveRecordFile(game, path, &error)) << error;
        Game back;
        const FileLoadReport again = loadRecordFile(back, path);
        EXPECT_TRUE(again.problems.empty()) << c.file;
        EXPECT_EQ(rowsOf(back.board()), c.rows) << c.file;
        EXPECT_EQ(back.moves().lastIndex(), c.moves) << c.file;
        // Setups are compared as well, so saving must keep each setup where the loaded record
        // placed it.
        EXPECT_EQ(back.moves().setups(), game.moves().setups()) << c.file;
        // Names and texts come back as they were, in any script and case.
        EXPECT_EQ(back.header().blackName, game.header().blackName) << c.file;
        EXPECT_EQ(back.header().whiteName, game.header().whiteName) << c.file;
        EXPECT_EQ(back.header().caption(), game.header().caption()) << c.file;
        // Moves are compared one by one from index 1, point and colour.
        for (int i = 1; i <= c.moves; ++i) {
            EXPECT_EQ(back.moves().entry(i).point, game.moves().entry(i).point) << c.file << " " << i;
            EXPECT_EQ(back.moves().entry(i).colour, game.moves().entry(i).colour) << c.file << " " << i;
        }
    }
}

TEST(ForeignRecords, NamesInTheirCharsets) {
    struct Case {
        const char* file;
        const char* black;
        const char* white;
    };
    const Case cases[] = {
        {"utf16_bom.sgf", "本因坊秀策", "井上幻庵因碩"},
        {"utf8_without_ca.sgf", "이세돌", "박정환"},
        {"latin1_iso8859_1.sgf", "Jürgen Müller", "François René"},
    };
    for (const Case& c : cases) {
        Game game;
        const FileLoadReport report = loadRecordFile(game, dataFile(c.file));
        EXPECT_TRUE(report.problems.empty()) << c.file;
        EXPECT_EQ(game.header().blackName, c.black) << c.file;
        EXPECT_EQ(game.header().whiteName, c.white) << c.file;
    }
}

// Setup after the first move stands where the record puts it: no move
// numbers on its stones, navigation keeps it, a move played from before it
// drops it with the moves after.
TEST(SetupInTheMainLine, StonesAddedAndRemovedWhereTheyStand) {
    Game game;
    // After B[ee], one node adds Black A1, White I9 and I8 (the range ii:ih) and empties E5; W[cc]
    // is move 2; a final node empties A1. That leaves White on C3, I8 and I9.
    const FileLoadReport report = loadRecordBytes(game, "(;SZ[9];B[ee];AB[aa]AW[ii:ih]AE[ee];W[cc];AE[aa])");
    EXPECT_TRUE(report.problems.empty());
    EXPECT_EQ(rowsOf(game.board()), (std::vector<std::string>{".........", ".........", "..O......", ".........",
                                                              ".........", ".........", ".........", "........O",
                                                              "........O"}));
    EXPECT_EQ(game.board().cellText({9, 9}), "") << "setup stones carry no number";
    EXPECT_EQ(game.board().cellText({3, 3}), "2");
    EXPECT_EQ(game.moves().lastIndex(), 2);
    // Each setup point is its own entry: A1, I9, I8, E5 and A1 again make five, and after holds
    // the move index the entry follows.
    ASSERT_EQ(game.moves().setups().size(), 5u);
    EXPECT_EQ(game.moves().setups()[0].after, 1);
    EXPECT_EQ(game.moves().setups()[4].after, 2);
    // After move 1 the first setup node has been applied, not the second.
    game.goTo(1);
    EXPECT_EQ(game.board().stoneAt({1, 1}), Colour::Black);
    EXPECT_EQ(game.board().stoneAt({5, 5}), Colour::None);
    expectConsistent(game.board());
    // Playing from the start drops what came after.
    game.goFirst();
    // A move played at index 0 cuts all moves, and every setup entry, standing after move 1 or 2,
    // goes with them.
    ASSERT_EQ(game.clickPlay({5, 5}), PlaceResult::Legal);
    EXPECT_TRUE(game.moves().setups().empty());
    EXPECT_EQ(game.board().stoneAt({9, 9}), Colour::None);
}

TEST(SetupInTheMainLine, StonesWithoutLibertyAreLeftOffAndSaid) {
    Game game;
    // White on B1 and A2 leaves A1 no liberty, so AB[aa] is left off with one SetupWithoutLiberty
    // problem while both White stones stay.
    const FileLoadReport report = loadRecordBytes(game, "(;SZ[9];B[ee];AW[ba][ab]AB[aa];W[cc])");
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_EQ(report.problems[0].issue, RecordIssue::SetupWithoutLiberty);
    EXPECT_EQ(game.board().stoneAt({1, 1}), Colour::None);
    EXPECT_EQ(game.board().stoneAt({2, 1}), Colour::White);
    expectConsistent(game.board());
}

// Moves the rules refuse: each is skipped, named by number and as written,
// with the reason.
TEST(RefusedMoves, EachNamesItsMoveAndReason) {
    struct Case {
        const char* record;
        int move;
        const char* detail;
        RecordIssue issue;
        int line;
    };
    const Case cases[] = {
        {"(;SZ[9]\n;B[cc]\n;W[cc])", 2, "W[cc]", RecordIssue::MoveOnStone, 3},
        {"(;SZ[9];B[ba];W[ee];B[ab];W[ff];B[gg];W[aa])", 6, "W[aa]", RecordIssue::SuicideMove, 1},
        {"(;SZ[9];B[ba];W[ca];B[ab];W[db];B[bc];W[cc];B[cb];W[bb];B[cb])", 9, "B[cb]", RecordIssue::MoveOnKoPoint, 1},
        {"(;SZ[9];B[ee];W[zz])", 2, "W[zz]", RecordIssue::BadPoint, 1},
    };
    for (const Case& c : cases) {
        Game game;
        const FileLoadReport report = loadRecordBytes(game, c.record);
        ASSERT_EQ(report.problems.size(), 1u) << c.record;
        const RecordProblem& p = report.problems[0];
        EXPECT_EQ(p.issue, c.issue) << c.record;
        EXPECT_EQ(p.move, c.move) << c.record;
        EXPECT_EQ(p.detail, c.detail) << c.record;
        EXPECT_EQ(p.line, c.line) << c.record;
        EXPECT_EQ(game.moves().lastIndex(), c.move - 1) << c.record << ": only that move is skipped";
        const std::string text = problemText(p);
        // The problem text names the move as its number followed by 手目 and the detail, and
        // includes the issue's description.
        EXPECT_NE(text.find(std::to_string(c.move) + "手目 " + c.detail), std::string::npos) << text;
        EXPECT_NE(text.find(describe(c.issue)), std::string::npos) << text;
    }
}

// A real game's ko: Black takes, White passes instead of a threat, Black
// fills. The forbidden point used to outlive the pass and forbid both colours,
// so the filling move was dropped without a word and the record went on
// with the colours out of step.
TEST(KoInRecords, AFillAfterThePassOfTheSideThatLostTheStoneIsKept) {
    Game game;
    const FileLoadReport report = loadRecordFile(game, dataFile("ko_filled_after_a_pass.sgf"));
    EXPECT_TRUE(report.problems.empty()) << problemText(report.problems.front());
    // Thirteen moves are kept: move 11 is Black's fill at C2 and move 12 is White's, so the
    // colours stay in step after the pass.
    ASSERT_EQ(game.moves().lastIndex(), 13);
    EXPECT_EQ(game.moves().entry(11).point, (Point{3, 2}));
    EXPECT_EQ(game.moves().entry(11).colour, Colour::Black);
    EXPECT_EQ(game.moves().entry(12).colour, Colour::White);
    const std::vector<std::string> final = {".OX......", "OXXX.....", ".OX......", ".........", "....X....",
                                            ".........", ".........", ".........", "........."};
    EXPECT_EQ(rowsOf(game.board()), final);
    // Navigation replays the pass the same way.
    game.goFirst();
    game.goLast();
    EXPECT_EQ(rowsOf(game.board()), final);
    // Right after the capture White may not take back; after its pass it may.
    game.goTo(9);
    EXPECT_EQ(game.board().check({3, 2}, Colour::White), PlaceResult::Forbidden);
    EXPECT_EQ(game.board().check({3, 2}, Colour::Black), PlaceResult::Legal);
    game.goTo(10);
    EXPECT_EQ(game.board().forbiddenPoint(), kPass);
    expectConsistent(game.board());
}

}  // namespace
}  // namespace go
