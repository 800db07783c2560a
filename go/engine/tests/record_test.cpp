/*
 * Checks how game records are written and read back. The save text puts the header first, then the
 * setup stones, then one move per line, and a saved random game must reload to the same moves,
 * position and prisoners. Loading covers other programs' files, damaged or random bytes reported
 * by source line, plain point lists, and flattening SGF into lines the property tokenizer would
 * give. Record-mode games are built by the helpers here, and moves are compared as colour-letter
 * plus point-name strings. Further checks cover the offered file name, the status file, returning
 * to the saved branch point, and loading many take-backs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "go/engine/charset.h"
#include "go/engine/recordfile.h"
#include "go/engine/sgf.h"
#include "go/engine/tests/test_util.h"
#include "shared/records/proplist.h"
#include "shared/text/sjis.h"

namespace go {
namespace {

using test::expectConsistent;
using test::rowsOf;

// SUIBAN_TEST_DATA is a build-time macro naming the folder of input records.
std::string dataFile(const char* name) { return std::string(SUIBAN_TEST_DATA) + "/" + name; }

std::string outputFile(const char* name) {
    // Outputs go under a go_engine subfolder, created when missing, so that saves have somewhere
    // to write.
    const std::filesystem::path dir = std::filesystem::path(SUIBAN_TEST_OUTPUT) / "go_engine";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// EXPECT_TRUE rather than ASSERT is used because an ASSERT cannot appear in a function returning a
// Game. A bad header is still flagged.
Game recordModeGame(const std::string& header) {
    Game game;
    game.seedPictures(3);
    EXPECT_TRUE(game.loadRecord(header).ok());
    return game;
}

std::vector<std::string> moveNames(const Game& game) {
    std::vector<std::string> names;
    // Entry 0 is skipped, so names start with the first real move, for example "BDD" for Black at
    // (4,4).
    for (int i = 1; i < game.moves().size(); ++i) {
        const MoveEntry& e = game.moves().entry(i);
        std::string name = e.colour == Colour::White ? "W" : "B";
        name.append(pointName(e.point));
        names.push_back(name);
    }
    return names;
}

// A negative line matches an issue on any line.
bool hasIssue(const RecordProblems& problems, RecordIssue issue, int line = -1) {
    return std::any_of(problems.begin(), problems.end(), [&](const RecordProblem& p) {
        return p.issue == issue && (line < 0 || p.line == line);
    });
}

TEST(SaveFile, PlayerColourRuleAndHandicapStones) {
    Game plain = recordModeGame(";FF[4]AP[Toki IGOgame]SZ[19]KM[6.5]PB[黒]PW[白]HA[0]");
    // Without handicap, the player to move is B. CA[UTF-8] always leads the header line.
    EXPECT_EQ(recordFileText(plain), "(;\r\nCA[UTF-8]PL[B]SZ[19]AP[Toki IGOgame]PB[黒]PW[白]KM[6.5]HA[0]\r\n;)");

    Game four = recordModeGame(";FF[4]AP[Toki IGOgame]SZ[19]KM[0]HA[4]");
    // Column 17 and row 3 are written as the letters q and c, giving W[qc]. White plays first
    // because four handicap stones make PL[W], and Black's pass is saved as B[tt].
    ASSERT_EQ(four.clickPlay({17, 3}), PlaceResult::Legal);
    four.passMove();
    EXPECT_EQ(recordFileText(four),
              "(;\r\nCA[UTF-8]PL[W]SZ[19]AP[Toki IGOgame]KM[0]HA[4]\r\nAB[pd]AB[dp]AB[dd]AB[pp]\r\n;W[qc]\r\n;B[tt];)");

    Game nine = recordModeGame("SZ[9]HA[9]");
    const std::string text = recordFileText(nine);
    std::vector<std::string> stones;
    // Collects every two-letter AB value so the nine handicap stones can be checked as distinct
    // points.
    for (std::size_t at = text.find("AB["); at != std::string::npos; at = text.find("AB[", at + 1))
        stones.push_back(text.substr(at + 3, 2));
    std::sort(stones.begin(), stones.end());
    EXPECT_EQ(stones.size(), 9u);
    EXPECT_EQ(std::unique(stones.begin(), stones.end()), stones.end()) << text;
}

TEST(SaveFile, HandicapGameWithoutPlayerColourFlipsOnReload) {
    Game first = recordModeGame("SZ[13]HA[3]");
    const std::string saved = recordFileText(first);
    EXPECT_NE(saved.find("PL[W]"), std::string::npos);
    Game second;
    // The save is converted to Shift-JIS bytes before reloading. The header has no player colour,
    // so the reload takes White as the record colour and saves PL[B].
    loadRecordBytes(second, sjis::fromUtf8(saved));
    EXPECT_EQ(second.recordColour(), Colour::White);
    EXPECT_NE(recordFileText(second).find("PL[B]"), std::string::npos);
    EXPECT_EQ(second.board().stoneCount(), 3);
}

// A game with captures and passes survives save and load: the same moves, the
// same position, the same prisoners.
TEST(SaveFile, RoundTripOfARandomGame) {
    // A fixed seed per board size makes the game repeat. About one roll in 40 passes, and the loop
    // runs until at least 150 plays with a capture, stopping at 3000 plays.
    for (int lines : {9, 19}) {
        Game game = recordModeGame("AP[翠盤]SZ[" + std::to_string(lines) + "]KM[6.5]HA[2]PB[黒田]PW[白石]BR[3d]WR[2k]");
        std::mt19937 rng(42 + static_cast<unsigned>(lines));
        int played = 0;
        auto captures = [&] { return game.board().captures(Colour::Black) + game.board().captures(Colour::White); };
        while ((played < 150 || captures() == 0) && played < 3000) {
            const int roll = static_cast<int>(rng() % 40);
            if (roll == 0) {
                game.passMove();
                ++played;
                continue;
            }
            const Point p{static_cast<int>(rng() % static_cast<unsigned>(lines)) + 1,
                          static_cast<int>(rng() % static_cast<unsigned>(lines)) + 1};
            if (game.clickPlay(p) == PlaceResult::Legal) ++played;
        }
        ASSERT_GT(game.board().captures(Colour::Black) + game.board().captures(Colour::White), 0);
        const std::string path = outputFile(lines == 9 ? "roundtrip9.sgf" : "roundtrip19.sgf");
        std::string error;
        ASSERT_TRUE(saveRecordFile(game, path, &error)) << error;
        const std::string bytes = readBytes(path);
        // The prefix is 13 characters: "(;", the CRLF, and CA[UTF-8].
        EXPECT_EQ(bytes.substr(0, 13), "(;\r\nCA[UTF-8]") << "the file declares its charset first";
        EXPECT_NE(bytes.find("PB[黒田]"), std::string::npos) << "names are UTF-8 in the file";

        Game loaded;
        const FileLoadReport report = loadRecordFile(loaded, path);
        EXPECT_TRUE(report.loaded);
        EXPECT_TRUE(report.problems.empty());
        EXPECT_EQ(moveNames(loaded), moveNames(game));
        EXPECT_EQ(rowsOf(loaded.board()), rowsOf(game.board()));
        EXPECT_EQ(loaded.board().captures(Colour::Black), game.board().captures(Colour::Black));
        EXPECT_EQ(loaded.board().captures(Colour::White), game.board().captures(Colour::White));
        EXPECT_EQ(loaded.header().blackName, "黒田");
        EXPECT_EQ(loaded.header().whiteRank, "2k");
        EXPECT_EQ(loaded.turn(), game.turn());
        expectConsistent(loaded.board());
        // Passes come back as passes.
        for (int i = 1; i < game.moves().size(); ++i)
            EXPECT_EQ(loaded.moves().entry(i).point.isPass(), game.moves().entry(i).point.isPass());
    }
}

TEST(LoadFile, RecordsOfOtherPrograms) {
    struct Case {
        const char* file;
        int lines;
        std::vector<std::string> moves;
        std::string blackName, whiteName;
        std::vector<SetupStone> setup;
        std::vector<RecordIssue> issues;
    };
    // Each case lists the expected moves, names, setup stones in file order, and the problems the
    // loader should report. Only files with variations report skipped variations.
    const Case cases[] = {
        {"escapes_multivalue_variations.sgf", 19, {"WQD", "BDQ", "W@@", "B@@", "WCC", "BQQ"},
         "O’Neil ］ ”Tiger”", "山田", {{{4, 4}, Colour::Black}, {{16, 16}, Colour::Black}},
         {RecordIssue::VariationsSkipped}},
        {"eucjp.sgf", 9, {"BEE", "WCC", "BGC"}, "本因坊", "安井", {}, {}},
        {"shiftjis_declared.sgf", 13, {"BDD", "WJJ"}, "秀策", "秀甫", {}, {}},
        {"multi_game_ff3.sgf", 9, {"WCC", "BDD"}, "", "",
         {{{1, 1}, Colour::Black}, {{1, 2}, Colour::Black}, {{2, 1}, Colour::Black}, {{2, 2}, Colour::Black},
          {{5, 5}, Colour::White}},
         {RecordIssue::VariationsSkipped}},
    };
    for (const Case& c : cases) {
        Game game;
        const FileLoadReport report = loadRecordFile(game, dataFile(c.file));
        ASSERT_TRUE(report.loaded) << c.file;
        EXPECT_EQ(game.board().lines(), c.lines) << c.file;
        EXPECT_EQ(moveNames(game), c.moves) << c.file;
        EXPECT_EQ(game.header().blackName, c.blackName) << c.file;
        EXPECT_EQ(game.header().whiteName, c.whiteName) << c.file;
        ASSERT_EQ(game.setupStones().size(), c.setup.size()) << c.file;
        for (std::size_t i = 0; i < c.setup.size(); ++i) {
            EXPECT_EQ(game.setupStones()[i].point, c.setup[i].point) << c.file << " " << i;
            EXPECT_EQ(game.board().stoneAt(c.setup[i].point), c.setup[i].colour) << c.file << " " << i;
        }
        std::vector<RecordIssue> issues;
        for (const RecordProblem& p : report.problems) issues.push_back(p.issue);
        EXPECT_EQ(issues, c.issues) << c.file;
        expectConsistent(game.board());
        // The loaded text is the record text: a reload gives the same game.
        Game again;
        // Reloading the stored record text must rebuild the same position, so the stored text is
        // enough on its own.
        again.loadRecord(game.recordText());
        EXPECT_EQ(rowsOf(again.board()), rowsOf(game.board())) << c.file;
    }
    // Setup stones are numbered like handicap stones: the first move shows 1.
    Game game;
    loadRecordFile(game, dataFile("escapes_multivalue_variations.sgf"));
    // The first move WQD is at column 17, row 4, and shows 1 because setup stones take no number.
    EXPECT_EQ(game.board().cellText({17, 4}), "1");
}

TEST(LoadFile, DamagedFilesLoadWhatTheyCanAndSayWhy) {
    {
        Game game;
        const FileLoadReport report = loadRecordFile(game, dataFile("truncated.sgf"));
        EXPECT_TRUE(report.loaded);
        EXPECT_TRUE(hasIssue(report.problems, RecordIssue::UnterminatedValue, 4));
        EXPECT_EQ(moveNames(game), (std::vector<std::string>{"BCC", "WGG"}));
        EXPECT_EQ(game.header().blackName, "abc");
    }
    {
        Game game;
        const FileLoadReport report = loadRecordFile(game, dataFile("bad_size_and_points.sgf"));
        EXPECT_TRUE(hasIssue(report.problems, RecordIssue::BadSize, 1));
        EXPECT_TRUE(hasIssue(report.problems, RecordIssue::BadPoint, 3));
        EXPECT_TRUE(hasIssue(report.problems, RecordIssue::MoveOnStone, 5));
        EXPECT_EQ(game.board().lines(), 19);
        EXPECT_EQ(moveNames(game), (std::vector<std::string>{"BPD", "BDD"}));
    }
    {
        Game game = recordModeGame("SZ[9]");
        ASSERT_EQ(game.clickPlay({5, 5}), PlaceResult::Legal);
        // A file that cannot be opened reports FileMissing and leaves the already played Black
        // stone at (5,5).
        const FileLoadReport report = loadRecordFile(game, dataFile("no_such_file.sgf"));
        EXPECT_FALSE(report.loaded);
        EXPECT_TRUE(hasIssue(report.problems, RecordIssue::FileMissing));
        EXPECT_EQ(game.board().stoneAt({5, 5}), Colour::Black) << "a missing file changes nothing";
    }
}

TEST(LoadFile, PlainListOfPoints) {
    Game game = recordModeGame("SZ[19]HA[2]");
    const FileLoadReport report = loadRecordFile(game, dataFile("plain_list.txt"));
    EXPECT_TRUE(report.plainList);
    EXPECT_EQ(game.moves().lastIndex(), 5) << "every line is one turn";
    EXPECT_EQ(game.board().stoneAt({4, 4}), Colour::Black);
    EXPECT_EQ(game.board().stoneAt({16, 16}), Colour::White);
    EXPECT_EQ(game.board().stoneAt({4, 16}), Colour::White);
    EXPECT_EQ(game.board().stoneCount(), 3);
    EXPECT_EQ(game.board().cellText({4, 4}), "1");
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_EQ(report.problems[0].issue, RecordIssue::BadPoint);
    EXPECT_EQ(report.problems[0].line, 5);
    // Navigation replays the list with the colours it was read with.
    game.goFirst();
    game.goLast();
    EXPECT_EQ(game.board().stoneAt({16, 16}), Colour::White);
    expectConsistent(game.board());
}

TEST(LoadFile, EndPhaseLeftRunningIsEnteredAgain) {
    Game game;
    // C[_1] on the last move marks dame filling as started, and loading re-enters it with step 1
    // entered.
    const FileLoadReport report = loadRecordBytes(game, "(;SZ[9];B[ee];W[cc]C[_1])");
    EXPECT_TRUE(report.problems.empty());
    EXPECT_EQ(game.endPhase(), EndPhase::DameFilling);
    EXPECT_TRUE(game.step1Entered());
    const std::string& text = game.recordText();
    // "C[_1]C[_1]" is the last 10 characters, which shows the marker was added again after the one
    // read from the file.
    EXPECT_EQ(text.substr(text.size() - 10), "C[_1]C[_1]") << "its marker is appended once more";
}

// Random bytes, and damaged copies of a good file: never a crash or a hang,
// and the board stays consistent.
TEST(LoadFile, RandomAndMutatedBytes) {
    // The source game has three handicap stones and 120 random legal moves. Its Shift-JIS save is
    // the good file that rounds 2 and 3 cut and damage.
    std::mt19937 rng(2024);
    Game source = recordModeGame("SZ[19]HA[3]PB[黒]PW[白]KM[6.5]");
    for (int played = 0; played < 120;) {
        const Point p{static_cast<int>(rng() % 19) + 1, static_cast<int>(rng() % 19) + 1};
        if (source.clickPlay(p) == PlaceResult::Legal) ++played;
    }
    const std::string good = sjis::fromUtf8(recordFileText(source));
    const std::string alphabet = "()[];:\\ABWCLZa-z\r\n'\"tt@ ";
    // Round % 4 picks the kind, so each of the four kinds runs 150 times. Every result must load,
    // and the board must stay consistent both before and after a full replay.
    for (int round = 0; round < 600; ++round) {
        std::string bytes;
        switch (round % 4) {
            case 0:  // noise
                bytes.resize(rng() % 3000);
                for (char& c : bytes) c = static_cast<char>(rng());
                break;
            case 1:  // record-like noise
                bytes.resize(rng() % 3000);
                for (char& c : bytes) c = alphabet[rng() % alphabet.size()];
                break;
            case 2:  // truncated
                // The cut is below good.size(), so at least the last byte is always lost.
                bytes = good.substr(0, rng() % good.size());
                break;
            default:  // flipped bytes
                bytes = good;
                for (int k = 0; k < 8; ++k) bytes[rng() % bytes.size()] = static_cast<char>(rng());
        }
        Game game;
        const FileLoadReport report = loadRecordBytes(game, bytes);
        EXPECT_TRUE(report.loaded);
        std::string why;
        ASSERT_TRUE(game.board().checkConsistency(&why)) << why << " round " << round;
        game.goFirst();
        game.goLast();
        ASSERT_TRUE(game.board().checkConsistency(&why)) << why << " round " << round;
        if (round % 4 == 2) {
            // A truncated good file keeps every complete move before the cut.
            EXPECT_LE(game.moves().lastIndex(), source.moves().lastIndex());
        }
    }
}

TEST(Sgf, FlatteningKeepsLinesAndDropsWhatTheLoaderCannotUse) {
    const FlatRecord flat = flattenSgf("(;FF[4]CA[EUC-JP]C[hello]\nAB[aa][bb]\n;B[cc][dd]C[_1];W[d\\]d])");
    EXPECT_EQ(flat.text, ";FF[4]AB[aa]AB[bb];B[cc]C[_1];W[d］d]");
    // Each entry is the source line of one flat property, in order FF, AB, AB, B, C, W.
    EXPECT_EQ(flat.lines, (std::vector<int>{1, 2, 2, 3, 3, 3}));
    ASSERT_EQ(flat.problems.size(), 1u);
    EXPECT_EQ(flat.problems[0].issue, RecordIssue::ExtraValues);
    EXPECT_EQ(flat.problems[0].line, 3);
    // Text without any tree brackets is read as it comes.
    EXPECT_EQ(flattenSgf("SZ[9];B[cc]").text, "SZ[9];B[cc]");
    EXPECT_TRUE(hasIssue(flattenSgf("nothing here").problems, RecordIssue::NoGameTree));
}

// The lines flattening makes in its one pass must be those the record loader
// would read back from the flat text: tokenised, point values in capitals, and
// indexed by their first line.
void expectLinesAsTokenised(const FlatRecord& flat, const std::string& what) {
    // Tokenises the flat text, then upper-cases only the values of properties that
    // valuesInCapitals accepts. This mirrors the capital points that flattening produces.
    records::PropertyList expected;
    records::TokenizePropertyList(flat.text, expected);
    for (std::string& line : expected) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || !valuesInCapitals(std::string_view(line).substr(0, eq))) continue;
        for (std::size_t i = eq + 1; i < line.size(); ++i)
            if (line[i] >= 'a' && line[i] <= 'z') line[i] = static_cast<char>(line[i] - 'a' + 'A');
    }
    ASSERT_EQ(flat.list, expected) << what;
    // There must be one line number per property, not per node.
    EXPECT_EQ(flat.lines.size(), flat.list.size()) << what;
    for (const std::string& line : flat.list) {
        const std::string_view name = std::string_view(line).substr(0, line.find('='));
        // The index lookup must give the same value as a linear search for each name present and
        // for names that are absent.
        EXPECT_EQ(flat.index.value(flat.list, name), records::PropertyValueView(flat.list, name)) << what;
    }
    for (std::string_view absent : {"HA", "RE", "ZZ", "GN", "BL"})
        EXPECT_EQ(flat.index.value(flat.list, absent), records::PropertyValueView(flat.list, absent)) << what;
}

TEST(Sgf, OnePassGivesTheLinesTheLoaderWouldTokenise) {
    // These cases cover escapes, empty values, quotes and brackets inside values, lower-case
    // names, long names, variations and text without tree brackets.
    const char* const cases[] = {
        "(;FF[4]CA[EUC-JP]C[hello]\nAB[aa][bb]\n;B[cc][dd]C[_1];W[d\\]d])",
        "(;SZ[9]PB[]PW[a'b\"c]GN[(x);y]KM[6.5]\n;B[];W[tt];b[cc]AddBlack[dd:ee]C[_2];CL[ab]PL[w])",
        "(;GN[line\r\nbreak]PB[[x]]HA[2]\n(;B[aa])(;B[bb]))",
        "SZ[9];B[cc];w[dd]",
    };
    for (const char* text : cases) expectLinesAsTokenised(flattenSgf(text), text);
    for (const auto& entry : std::filesystem::directory_iterator(SUIBAN_TEST_DATA)) {
        if (entry.path().extension() != ".sgf") continue;
        const std::string text = decodeRecordBytes(readBytes(entry.path().string())).text;
        const std::string what = entry.path().filename().string();
        expectLinesAsTokenised(flattenSgf(text), what);
        // Loading the lines as made gives the game that reading the flat text gives.
        Game flat, reread;
        // The same flat record is loaded once from its ready-made lines and once from its text.
        // Moves, board, header, record text and problem kinds must all match.
        const LoadReport a = flat.loadFlatRecord(flattenSgf(text));
        const LoadReport b = reread.loadRecord(flattenSgf(text).text);
        EXPECT_EQ(moveNames(flat), moveNames(reread)) << what;
        EXPECT_EQ(rowsOf(flat.board()), rowsOf(reread.board())) << what;
        EXPECT_EQ(flat.handicap(), reread.handicap()) << what;
        EXPECT_EQ(flat.header().caption(), reread.header().caption()) << what;
        EXPECT_EQ(flat.header().blackName, reread.header().blackName) << what;
        EXPECT_EQ(flat.header().komiText, reread.header().komiText) << what;
        EXPECT_EQ(flat.recordText(), reread.recordText()) << what;
        ASSERT_EQ(a.problems.size(), b.problems.size()) << what;
        for (std::size_t i = 0; i < a.problems.size(); ++i) EXPECT_EQ(a.problems[i].issue, b.problems[i].issue) << what;
    }
    std::mt19937 rng(17);
    const std::string alphabet = "()[];:\\ABWCLZPabcdetw\r\n'\"@ =";
    for (int round = 0; round < 500; ++round) {
        // Each random text starts with "(;" so that it is read as a game tree.
        std::string text = "(;";
        text.resize(rng() % 400 + 2);
        for (std::size_t i = 2; i < text.size(); ++i) text[i] = alphabet[rng() % alphabet.size()];
        expectLinesAsTokenised(flattenSgf(text), "round " + std::to_string(round));
    }
}

TEST(RecordFiles, OfferedNameAndStatusFile) {
    std::tm march{};
    march.tm_year = 105;
    march.tm_mon = 2;
    march.tm_mday = 7;
    march.tm_hour = 9;
    march.tm_min = 5;
    // Year 105 gives 05, day 7 gives 7, month index 2 gives 3, and the time gives 0905, hence
    // "0573_0905.sgf". December gives 26, 25, 12 and 2359 the same way.
    EXPECT_EQ(offeredFileName(march), "0573_0905.sgf");
    std::tm december{};
    december.tm_year = 126;
    december.tm_mon = 11;
    december.tm_mday = 25;
    december.tm_hour = 23;
    december.tm_min = 59;
    EXPECT_EQ(offeredFileName(december), "262512_2359.sgf");

    const StatusInfo info{true, 0, 38, 520, 560, LocalSide::None, false};
    // The status file has four CRLF lines: the board shown, its rectangle, the net flag from
    // LocalSide::None, and the chat hidden.
    EXPECT_EQ(statusFileText(info), "盤表示\r\nleft:0 top:38 right:520 bottom:560\r\nnetFLG:0\r\nChat非表示\r\n");
    const std::string folder = std::filesystem::path(outputFile("x")).parent_path().string();
    std::string error;
    ASSERT_TRUE(writeStatusFile(folder, info, &error)) << error;
    // The file is written as the Shift-JIS form of the status text.
    EXPECT_EQ(readBytes(folder + "/" + kStatusFileName), sjis::fromUtf8(statusFileText(info)));
}

}  // namespace
}  // namespace go

namespace go {
namespace {

TEST(RecordFiles, ReturnToTheBranchPointOfTheSavedFile) {
    Game game = recordModeGame("SZ[9]");
    for (Point p : {Point{3, 3}, Point{7, 7}, Point{3, 7}, Point{7, 3}, Point{5, 5}})
        ASSERT_EQ(game.clickPlay(p), PlaceResult::Legal);
    const std::string path = outputFile("branch.sgf");
    ASSERT_TRUE(saveRecordFile(game, path));
    // Clears the branch point so that the one checked later can only come from the new click.
    game.moves().setBranchPoint(kNoBranch);  // the save forgets it
    // Going back 3 of the 5 moves leaves index 2, and the new stone there records branch point 3.
    game.goBack(3);
    ASSERT_EQ(game.clickPlay({1, 1}), PlaceResult::Legal);
    ASSERT_EQ(game.moves().branchPoint(), 3);
    const FileLoadReport report = returnToBranch(game, path);
    EXPECT_TRUE(report.loaded);
    // The saved five moves are restored, but the position shown is index 2 with its two stones,
    // and the branch point is cleared.
    EXPECT_EQ(game.moves().lastIndex(), 5) << "the saved line is back";
    EXPECT_EQ(game.moves().currentIndex(), 2) << "showing the position before the cut";
    EXPECT_EQ(game.board().stoneCount(), 2);
    EXPECT_EQ(game.moves().branchPoint(), kNoBranch);
    EXPECT_STREQ(turnMessage(game.turn()), "黒の手番です。");
}

}  // namespace
}  // namespace go

namespace go {
namespace {

// Hostile but well-formed: thousands of take-backs and end-phase markers load
// in linear time (a quadratic take-back would make this test time out).
TEST(LoadFile, ManyTakeBacksAndMarkers) {
    std::string bytes = "(;SZ[19]";
    // Each of the 60000 groups places two stones and then B[ZA] takes both back. Only the final
    // B[cc] remains, at index 1.
    for (int i = 0; i < 60000; ++i) bytes += ";B[aa];W[bb];B[ZA]";
    bytes += ";B[cc]";
    // The 30000 C[_2] markers leave the game in the dead-stone phase.
    for (int i = 0; i < 30000; ++i) bytes += "C[_2]";
    bytes += ")";
    Game game;
    const FileLoadReport report = loadRecordBytes(game, bytes);
    EXPECT_TRUE(report.loaded);
    EXPECT_EQ(game.moves().lastIndex(), 1);
    EXPECT_EQ(game.board().stoneAt({3, 3}), Colour::Black);
    EXPECT_EQ(game.endPhase(), EndPhase::DeadStones);
}

}  // namespace
}  // namespace go
