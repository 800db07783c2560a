// Records written by other programs and people: start positions (diagrams with
// hands and either seat to move), every named handicap, sealed moves, a king
// taken after a foul, "#" comments after header values, and CSA files.
#include <gtest/gtest.h>

#include <random>

#include "shared/text/sjis.h"
#include "shogi/engine/csa.h"
#include "shogi/engine/game.h"
#include "shogi/engine/kif.h"
#include "shogi/engine/tests/test_support.h"

namespace shogi {
namespace {

using test::dataPath;
using test::readFile;

// Converts each UTF-8 line to Shift_JIS and ends it with CRLF, giving the bytes of a KIF file as
// readKif takes them.
std::string sjisLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += sjis::fromUtf8(l) + "\r\n";
    return out;
}

// Each check gets a fresh Game loaded from the record, so no state of an earlier case carries
// over.
Game loaded(const KifRecord& r) {
    Game g;
    g.load(r);
    return g;
}

// The start SFEN of every named handicap, as the usual tables of Shogi
// programs give them (the giver, 上手, is the second seat and moves first).
TEST(NamedHandicaps, EverySetUpMatchesItsName) {
    struct Case {
        const char* name;
        const char* sfen;
    };
    const Case cases[] = {
        {"平手", "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1"},
        {"香落ち", "lnsgkgsn1/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL w - 1"},
        {"角落ち", "lnsgkgsnl/1r7/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL w - 1"},
        {"飛車落ち", "lnsgkgsnl/7b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL w - 1"},
        {"飛香落ち", "lnsgkgsn1/7b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL w - 1"},
        {"二枚落ち", "lnsgkgsnl/9/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL w - 1"},
        {"四枚落ち", "1nsgkgsn1/9/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL w - 1"},
        {"六枚落ち", "2sgkgs2/9/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL w - 1"},
        {"右香落ち", "1nsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL w - 1"},
        {"三枚落ち", "lnsgkgsn1/9/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL w - 1"},
        {"五枚落ち", "2sgkgsn1/9/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL w - 1"},
        {"左五枚落ち", "1nsgkgs2/9/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL w - 1"},
        {"左七枚落ち", "2sgkg3/9/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL w - 1"},
        {"右七枚落ち", "3gkgs2/9/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL w - 1"},
        {"八枚落ち", "3gkg3/9/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL w - 1"},
        {"十枚落ち", "4k4/9/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL w - 1"},
    };
    // cases[h] must be listed in handicap order. Each name is read from a file holding only the
    // 手合割 line and the move header. It must give handicap h without a start position of its own,
    // the SFEN of the table, and 上手 as the label of the second seat. handicapStart and
    // namedHandicapOf must also agree for h.
    for (int h = 0; h < kNamedHandicaps; ++h) {
        const Case& c = cases[h];
        EXPECT_EQ(handicapIndex(c.name), h) << c.name << ": the first eight keep their numbers";
        const KifRecord r = readKif(sjisLines({std::string("手合割：") + c.name, "手数----指手---------消費時間--"}));
        ASSERT_FALSE(r.error.has_value()) << c.name;
        EXPECT_EQ(r.header.handicap, h) << c.name;
        EXPECT_FALSE(r.header.start.has_value()) << c.name;
        const Game g = loaded(r);
        EXPECT_EQ(g.sfen(), c.sfen) << c.name;
        EXPECT_EQ(g.seatLabel(1), h == 0 ? "後手" : "上手") << c.name;
        EXPECT_EQ(namedHandicapOf(handicapStart(h)), h) << c.name;
    }
}

// Each extra handicap, as a file would bring it: the giver's first move, the
// answer, and the saved file reads back with the same handicap.
TEST(NamedHandicaps, ExtraHandicapGamesPlayAndSaveUnderTheirName) {
    // The handicaps numbered kHandicaps and up are the extra ones. Move 1 is the giver's king
    // step, because in a handicap the second seat moves first; it shows as ▽５二王 since that seat's
    // king is 王.
    for (int h = kHandicaps; h < kNamedHandicaps; ++h) {
        const std::string name(handicapName(h));
        const KifRecord r = readKif(sjisLines({"手合割：" + name, "下手：下手さん", "上手：上手さん",
                                               "手数----指手---------消費時間--", "   1 ５二玉(51)   ( 0:02/00:00:02)",
                                               "   2 ７六歩(77)   ( 0:03/00:00:03)"}));
        ASSERT_FALSE(r.error.has_value()) << name << ": " << r.error->text;
        ASSERT_EQ(r.moves.size(), 2u) << name;
        const Game g = loaded(r);
        EXPECT_EQ(g.moveList()[1], "  1 ▽５二王") << name;
        const std::string saved = g.save("x.kif");
        // The saved bytes are Shift_JIS, so the expected texts are converted before searching. A
        // named handicap is written by its name and without a diagram, hence no 持駒 line.
        EXPECT_NE(saved.find(sjis::fromUtf8("手合割：" + name + "\r\n")), std::string::npos) << name;
        EXPECT_EQ(saved.find(sjis::fromUtf8("持駒")), std::string::npos) << name << ": no diagram for a named handicap";
        const Game back = loaded(readKif(saved));
        EXPECT_EQ(back.setup().handicap, h) << name;
        EXPECT_EQ(back.sfen(), g.sfen()) << name;
    }
}

// One fixture file: its name under dataPath, the number of moves read, the SFEN after the last of
// them, the handicap number and the result text.
struct FixtureCase {
    const char* file;
    std::size_t moves;
    const char* sfen;       // after the last move read
    int handicap;
    const char* result;
};

// Every fixture reads to the right final position, and the file saved from it
// (always KIF) reads back to the same game.
TEST(ForeignRecords, FixturesReadToTheirPositionAndSaveBackEqual) {
    // Files with a diagram or a CSA position of their own read as kOtherHandicap. The SFEN move
    // number is one past the moves read, e.g. 5 moves give 6.
    const FixtureCase cases[] = {
        {"shogi_tsume_diagram_hands.kif", 5, "7n1/8l/6kP1/6G2/9/9/9/9/9 w 2r2b3g4s3n3l17p 6", kOtherHandicap,
         "まで5手で詰み"},
        {"shogi_gote_to_move_diagram.kif", 4,
         "lnsgkg1nl/5r1s1/ppp+Bpp1pp/6p2/9/2P6/PP1PPPPPP/7R1/LNSGKGSNL w Pb 5", kOtherHandicap, ""},
        {"shogi_sealed_move.kif", 3, "lnsgkgsnl/1r5b1/pppppp1pp/6p2/9/2P4P1/PP1PPPP1P/1B5R1/LNSGKGSNL w - 4", 0,
         "封じ手"},
        {"shogi_foul_king_capture.kif", 4, "lnsgkgsnl/1r5b1/p1pppp+Bpp/1p4p2/9/2P6/PP1PPPPPP/7R1/LNSGKGSNL b - 5", 0,
         "まで4手で先手の反則勝ち"},
        {"shogi_csa_game_with_times.csa", 7, "lnsgkg1nl/6rs1/ppp+Bpp1pp/6p2/9/2P6/PP1PPPPPP/7R1/LNSGKGSNL w Pb 8",
         0, "投了"},
        {"shogi_csa_handicap_game.csa", 4, "lnsg1gsnl/6k2/ppppppppp/9/9/2P4P1/PP1PPPP1P/1B5R1/LNSGKGSNL w - 5", 5,
         "中断"},
    };
    for (const FixtureCase& c : cases) {
        const std::string bytes = readFile(dataPath(c.file));
        ASSERT_FALSE(bytes.empty()) << c.file;
        // readRecordFile gets the name and the bytes; the CSA fixtures go through it like the KIF
        // ones.
        const KifRecord r = readRecordFile(c.file, bytes);
        ASSERT_FALSE(r.error.has_value()) << c.file << ":" << r.error->line << " " << r.error->text;
        EXPECT_EQ(r.moves.size(), c.moves) << c.file;
        EXPECT_EQ(r.header.handicap, c.handicap) << c.file;
        EXPECT_EQ(r.result, c.result) << c.file;
        const Game g = loaded(r);
        EXPECT_EQ(g.sfen(), c.sfen) << c.file;
        EXPECT_TRUE(g.consistent()) << c.file;

        // The saved name ends in .kif, so CSA fixtures are written back as KIF. The second reading
        // must still agree on handicap, start position and both names.
        const std::string saved = g.save("C:\\kifu\\saved.kif");
        const KifRecord again = readKif(saved);
        ASSERT_FALSE(again.error.has_value()) << c.file << ": " << again.error->text;
        EXPECT_EQ(again.header.handicap, r.header.handicap) << c.file;
        EXPECT_EQ(again.header.start, r.header.start) << c.file;
        EXPECT_EQ(again.header.blackName, r.header.blackName) << c.file;
        EXPECT_EQ(again.header.whiteName, r.header.whiteName) << c.file;
        const Game back = loaded(again);
        EXPECT_EQ(back.sfen(), g.sfen()) << c.file;
        EXPECT_EQ(back.moveList(), g.moveList()) << c.file;
        EXPECT_EQ(back.record().entries(), g.record().entries()) << c.file;
        // The start position is the same too.
        Game startA = g;
        Game startB = back;
        startA.toStart();
        startB.toStart();
        EXPECT_EQ(startA.sfen(), startB.sfen()) << c.file;
    }
}

TEST(StartPositions, DiagramWithHandsAndSecondSeatToMove) {
    const KifRecord r = readRecordFile("x.kif", readFile(dataPath("shogi_gote_to_move_diagram.kif")));
    ASSERT_TRUE(r.header.start.has_value());
    // The diagram gives the second seat move 1 and the first seat a bishop in hand. The value of
    // the 後手 line is read up to its "#" comment.
    EXPECT_EQ(r.header.start->sideToMove, 1);
    EXPECT_EQ(r.header.start->hands[0].count(kBishop), 1);
    EXPECT_EQ(r.header.whiteName, "長考") << "the # comment after the value is dropped";
    Game g = loaded(r);
    EXPECT_EQ(g.firstMover(), 1);
    // Move 1 is made by the second seat, so it carries ▽.
    EXPECT_EQ(g.moveList()[1], "  1 ▽２二銀");
    EXPECT_EQ(g.seatLabel(0), "先手");
    g.toStart();
    // "w" is the second seat to move, "B" the first seat's bishop in hand, and "+B" on ２二 a
    // promoted bishop of the first seat in the diagram.
    EXPECT_EQ(g.sfen(), "lnsgkgsnl/1r5+B1/pppppp1pp/6p2/9/2P6/PP1PPPPPP/7R1/LNSGKGSNL w B 1");
    EXPECT_EQ(g.turnText(), "後手の手番です。");
    // At the start, the repetition list holds only the snapshot of the start position.
    EXPECT_EQ(g.repetition().snapshots(), 1);
    // A move from the start is the second seat's; a new game from その他
    // starts from the same diagram.
    GameSetup again = g.setup();
    // newGame with the same setup starts again from the diagram. Setting handicap 0 replaces it
    // with the even game, and the start position is dropped.
    g.newGame(again);
    EXPECT_EQ(g.sfen(), "lnsgkgsnl/1r5+B1/pppppp1pp/6p2/9/2P6/PP1PPPPPP/7R1/LNSGKGSNL w B 1");
    again.handicap = 0;
    g.newGame(again);
    EXPECT_FALSE(g.setup().start.has_value()) << "another handicap forgets the diagram";
    EXPECT_EQ(g.sfen(), "lnsgkgsnl/1r5b1/ppppppppp/9/9/9/PPPPPPPPP/1B5R1/LNSGKGSNL b - 1");
}

TEST(StartPositions, SavedDiagramIsTheUsualLayout) {
    Game g = loaded(readRecordFile("x.kif", readFile(dataPath("shogi_tsume_diagram_hands.kif"))));
    const std::string saved = sjis::toUtf8(g.save("C:\\t.kif"));
    const std::string expected =
        "手合割：その他\r\n先手：\r\n後手：\r\n"
        "後手の持駒：飛二　角二　金三　銀二　桂三　香三　歩十七　\r\n"
        "  ９ ８ ７ ６ ５ ４ ３ ２ １\r\n"
        "+---------------------------+\r\n"
        "| ・ ・ ・ ・ ・ ・ ・v桂v王|一\r\n"
        "| ・ ・ ・ ・ ・ ・ ・ ・v香|二\r\n"
        "| ・ ・ ・ ・ ・ ・ ・ 歩 ・|三\r\n"
        "| ・ ・ ・ ・ ・ ・ ・ ・ ・|四\r\n"
        "| ・ ・ ・ ・ ・ ・ ・ ・ ・|五\r\n"
        "| ・ ・ ・ ・ ・ ・ ・ ・ ・|六\r\n"
        "| ・ ・ ・ ・ ・ ・ ・ ・ ・|七\r\n"
        "| ・ ・ ・ ・ ・ ・ ・ ・ ・|八\r\n"
        "| ・ ・ ・ ・ ・ ・ ・ ・ ・|九\r\n"
        "+---------------------------+\r\n"
        "先手の持駒：金　銀二　\r\n"
        "手数----指手---------消費時間--\r\n"
        "   1 ２二銀打     ( 0:00/00:00:00)\r\n";
    EXPECT_NE(saved.find(expected), std::string::npos) << saved;
}

// Promoted pieces, a 後手番 line, "上手の持駒" and a diagram of a named
// handicap's set-up (which is that handicap).
TEST(StartPositions, DiagramForms) {
    // The even-game diagram without the second seat's lance on １一, which is exactly the 香落ち
    // set-up.
    std::vector<std::string> rows = {
        "|v香v桂v銀v金v玉v金v銀v桂 ・|一", "| ・v飛 ・ ・ ・ ・ ・v角 ・|二", "|v歩v歩v歩v歩v歩v歩v歩v歩v歩|三",
        "| ・ ・ ・ ・ ・ ・ ・ ・ ・|四", "| ・ ・ ・ ・ ・ ・ ・ ・ ・|五", "| ・ ・ ・ ・ ・ ・ ・ ・ ・|六",
        "| 歩 歩 歩 歩 歩 歩 歩 歩 歩|七", "| ・ 角 ・ ・ ・ ・ ・ 飛 ・|八", "| 香 桂 銀 金 玉 金 銀 桂 香|九"};
    // The hands and the side to move are written with 上手 and 下手. The file is read as the named
    // handicap 1, not as a position of its own.
    std::vector<std::string> lance = {"上手の持駒：なし", "+---------------------------+"};
    lance.insert(lance.end(), rows.begin(), rows.end());
    lance.insert(lance.end(), {"+---------------------------+", "下手の持駒：なし", "上手番", "手数----指手---------消費時間--"});
    const KifRecord named = readKif(sjisLines(lance));
    ASSERT_FALSE(named.error.has_value()) << named.error->text;
    EXPECT_EQ(named.header.handicap, 1) << "the 香落ち set-up";
    EXPECT_FALSE(named.header.start.has_value());

    // Row 一 now holds 全, 圭 and 杏 of the second seat, with its silver moved to the hand line; row 七
    // holds a first-seat と on (7, 6). No side-to-move line is given, so the first seat moves.
    rows[0] = "|v香v桂v全v金v玉v金 ・v圭v杏|一";
    rows[6] = "| 歩 歩 歩 歩 歩 歩 歩 と 歩|七";
    std::vector<std::string> promoted = {"後手の持駒：銀"};
    promoted.insert(promoted.end(), rows.begin(), rows.end());
    promoted.push_back("先手の持駒：なし");
    const KifRecord r = readKif(sjisLines(promoted));
    ASSERT_FALSE(r.error.has_value()) << r.error->text;
    ASSERT_TRUE(r.header.start.has_value());
    EXPECT_EQ(kindOf(r.header.start->board.piece(2, 0)), kProSilver);
    EXPECT_EQ(kindOf(r.header.start->board.piece(7, 0)), kProKnight);
    EXPECT_EQ(kindOf(r.header.start->board.piece(8, 0)), kProLance);
    EXPECT_EQ(r.header.start->board.piece(7, 6), makePiece(kTokin, 0));
    EXPECT_EQ(r.header.start->hands[1].count(kSilver), 1);
    EXPECT_EQ(r.header.start->sideToMove, 0);
}

TEST(StartPositions, FaultsNameTheirLine) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        KifFault fault;
        int line;
    };
    const std::string empty = "| ・ ・ ・ ・ ・ ・ ・ ・ ・|";
    auto board = [&](const std::string& first) {
        std::vector<std::string> b = {"後手の持駒：なし", first};
        for (int r = 2; r <= 9; ++r) b.push_back(empty + std::string(rankName(r - 1)));
        b.push_back("先手の持駒：なし");
        return b;
    };
    std::vector<std::string> short_ = board("| ・ ・ ・ ・v玉 ・ ・ ・ ・|一");
    // Erasing element 5 removes one empty row, leaving eight rows.
    short_.erase(short_.begin() + 5);
    std::vector<std::string> nineteenPawns = board("| ・ ・ ・ ・v玉 ・ ・ ・ 歩|一");
    // Eighteen pawns in hand plus the 歩 in row 一 make 19, one more than a set holds.
    nineteenPawns[0] = "後手の持駒：歩十八";
    const Case cases[] = {
        {"a missing row", short_, KifFault::kBoardDiagram, 1},
        {"an unknown piece", board("| ・ ・ ・ ・v玉 ・ ・ ・v象|一"), KifFault::kBoardDiagram, 2},
        {"two kings of one seat", board("| ・ ・ ・ ・v玉 ・ ・ ・v王|一"), KifFault::kImpossiblePosition, 1},
        {"nineteen pawns", nineteenPawns, KifFault::kImpossiblePosition, 1},
        {"a bad hand", {"先手の持駒：象"}, KifFault::kBoardDiagram, 1},
        {"その他 without a diagram", {"手合割：その他", "手数----指手---------消費時間--"}, KifFault::kBoardDiagram, 1},
        {"an unknown handicap", {"手合割：十一枚落ち"}, KifFault::kUnknownHandicap, 1},
    };
    for (const Case& c : cases) {
        const KifRecord r = readKif(sjisLines(c.lines));
        ASSERT_TRUE(r.error.has_value()) << c.name;
        EXPECT_EQ(r.error->fault, c.fault) << c.name;
        EXPECT_EQ(r.error->line, c.line) << c.name;
        // A refused file keeps no moves, and loading the faulty record still leaves a consistent
        // game.
        EXPECT_EQ(r.moves.size(), 0u) << c.name;
        const Game g = loaded(r);
        EXPECT_TRUE(g.consistent()) << c.name;
    }
}

// Hands: counts in kanji or digits, and "残りの駒全部".
TEST(StartPositions, HandCounts) {
    std::vector<std::string> lines = {"後手の持駒：残りの駒全部", "| ・ ・ ・ ・v玉 ・ ・ ・ ・|一"};
    for (int r = 2; r <= 9; ++r) lines.push_back("| ・ ・ ・ ・ ・ ・ ・ ・ ・|" + std::string(rankName(r - 1)));
    // Counts may be kanji or full-width digits. 香十 is ten lances where a set holds four, so the
    // whole file is refused.
    lines.push_back("先手の持駒：飛　金四　歩１８　香十");
    KifRecord r = readKif(sjisLines(lines));
    ASSERT_TRUE(r.error.has_value()) << "ten lances are more than a set";
    // With 歩18 in ASCII digits and 桂二 the hand is valid. The second seat then gets the rest: rook
    // 2 - 1 = 1, bishops 2, golds 4 - 4 = 0, pawns 18 - 18 = 0, knights 4 - 2 = 2, lances 4,
    // silvers 4. The kings are not counted.
    lines.back() = "先手の持駒：飛　金四　歩18　桂二";
    r = readKif(sjisLines(lines));
    ASSERT_FALSE(r.error.has_value()) << r.error->text;
    const Hand& first = r.header.start->hands[0];
    EXPECT_EQ(first.count(kRook), 1);
    EXPECT_EQ(first.count(kGold), 4);
    EXPECT_EQ(first.count(kPawn), 18);
    EXPECT_EQ(first.count(kKnight), 2);
    const Hand& second = r.header.start->hands[1];
    EXPECT_EQ(second.count(kRook), 1);
    EXPECT_EQ(second.count(kBishop), 2);
    EXPECT_EQ(second.count(kGold), 0);
    EXPECT_EQ(second.count(kPawn), 0);
    EXPECT_EQ(second.count(kKnight), 2);
    EXPECT_EQ(second.count(kLance), 4);
    EXPECT_EQ(second.count(kSilver), 4);
}

TEST(ForeignRecords, HeaderCommentsAndEndings) {
    // A "#" after a value and whitespace starts a comment, while "player#1" keeps its "#". Reading
    // stops at 封じ手: it becomes the result, and the move after it is not read.
    const KifRecord r = readKif(sjisLines({"開始日時：2024/01/02 03:04:05 # 対局開始", "手合割：平手　　# 平手です",
                                           "先手：player#1", "後手：相手　# 二段",
                                           "手数----指手---------消費時間--", "   1 ７六歩(77)", "   2 封じ手",
                                           "   3 ２六歩(27)"}));
    ASSERT_FALSE(r.error.has_value()) << r.error->text;
    EXPECT_EQ(r.header.startTime, (DateTime{2024, 1, 2, 3, 4, 5}));
    EXPECT_EQ(r.header.handicap, 0);
    EXPECT_EQ(r.header.blackName, "player#1") << "a # inside a value is no comment";
    EXPECT_EQ(r.header.whiteName, "相手");
    EXPECT_EQ(r.result, "封じ手");
    EXPECT_EQ(r.moves.size(), 1u);
}

// A king may be taken only after a foul; the taking move ends the game and is
// not a move of the record. A king capture that is no legal move is refused.
TEST(ForeignRecords, KingCaptureAfterAFoul) {
    const KifRecord r = readKif(readFile(dataPath("shogi_foul_king_capture.kif")));
    EXPECT_FALSE(r.error.has_value());
    EXPECT_EQ(r.moves.size(), 4u);
    EXPECT_EQ(r.result, "まで4手で先手の反則勝ち");
    // The third move names ５一, which the bishop on ８八 cannot reach, so it is refused as
    // kIllegalMove at move 3.
    const KifRecord impossible =
        readKif(sjisLines({"手数----指手---------消費時間--", "   1 ７六歩(77)", "   2 ３四歩(33)",
                           "   3 ５一角成(88)"}));
    ASSERT_TRUE(impossible.error.has_value());
    EXPECT_EQ(impossible.error->fault, KifFault::kIllegalMove);
    EXPECT_EQ(impossible.error->move, 3);
}

TEST(CsaRecords, HeaderTimesAndFormatChoice) {
    const std::string bytes = readFile(dataPath("shogi_csa_game_with_times.csa"));
    // looksLikeCsa judges the bytes, not the name, so a KIF file named .csa still reads as KIF.
    EXPECT_TRUE(looksLikeCsa(bytes)) << "a CSA file opens as one";
    EXPECT_FALSE(looksLikeCsa("junk"));
    const std::string kif = readFile(dataPath("shogi_sealed_move.kif"));
    EXPECT_FALSE(looksLikeCsa(kif));
    EXPECT_FALSE(readRecordFile("misnamed.csa", kif).error.has_value()) << "the contents decide";
    const KifRecord r = readRecordFile("game.csa", bytes);
    ASSERT_FALSE(r.error.has_value());
    EXPECT_EQ(r.header.blackName, "先手太郎");
    EXPECT_EQ(r.header.whiteName, "後手花子");
    EXPECT_EQ(r.header.startTime, (DateTime{2024, 5, 1, 10, 0, 0}));
    ASSERT_EQ(r.moves.size(), 7u);
    // `seconds` is each move's time and `total` is the running sum for the seat that made it: 12,
    // 5, 12 + 3 = 15, 5 + 8 = 13, 15 + 20 = 35, 13 + 7 = 20, 35 + 1 = 36.
    const int seconds[] = {12, 5, 3, 8, 20, 7, 1};
    const int totals[] = {12, 5, 15, 13, 35, 20, 36};
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(r.moves[k].seconds, seconds[k]) << k + 1;
        EXPECT_EQ(r.moves[k].total, totals[k]) << k + 1;
    }
    // Index 2 is move 3, a bishop that arrives as 馬.
    EXPECT_TRUE(r.moves[2].move.promotes()) << "+8822UM: a bishop arriving as 馬";
    EXPECT_TRUE(r.moves[4].move.isDrop());
}

TEST(CsaRecords, PositionsOfTheirOwn) {
    // Rows and hands; "-" to move; P-00AL gives the second seat the rest.
    const std::string text =
        "P1 *  *  *  *  *  *  * -KE-OU\nP2 *  *  *  *  *  *  *  * -KY\nP3 *  *  *  *  *  *  * +FU * \n"
        "P4\nP5\nP6\nP7\nP8\nP9\nP+00KI00GI00GI\nP-00AL\n+\n+0022GI\n-1122OU\n";
    const KifRecord r = readCsa(text);
    ASSERT_FALSE(r.error.has_value()) << r.error->line << " " << r.error->text;
    EXPECT_EQ(r.header.handicap, kOtherHandicap);
    ASSERT_EQ(r.moves.size(), 2u);
    EXPECT_EQ(loaded(r).sfen(), "7n1/7kl/7P1/9/9/9/9/9/9 b GS2r2b3g3s3n3l17p 3");
    // Pieces placed one by one with P+ on an empty board.
    const KifRecord placed = readCsa("P+59OU\nP-51OU\n-\n-5152OU,T1\n");
    ASSERT_FALSE(placed.error.has_value()) << placed.error->text;
    EXPECT_EQ(loaded(placed).sfen(), "9/4k4/9/9/9/9/9/9/4K4 b - 2");
}

TEST(CsaRecords, RefusedStatementsNameLineAndMove) {
    struct Case {
        const char* name;
        const char* text;
        KifFault fault;
        int line;
        int move;
        std::size_t kept;
    };
    const Case cases[] = {
        {"wrong side", "PI\n+\n+7776FU\n+2726FU\n", KifFault::kWrongSide, 4, 2, 1},
        {"no piece there", "PI\n+\n+7775FU\n", KifFault::kIllegalMove, 3, 1, 0},
        {"piece code that does not match", "PI\n+\n+7776KY\n", KifFault::kBadSource, 3, 1, 0},
        {"drop not in hand", "PI\n+\n+0055KA\n", KifFault::kNotInHand, 3, 1, 0},
        {"unknown statement", "PI\n+\n+7776FU\nXYZ\n", KifFault::kUnreadableLine, 4, 2, 1},
        {"PI naming a missing piece", "PI55KA\n+\n", KifFault::kBoardDiagram, 1, 0, 0},
        {"two kings", "P+59OU51OU\n+\n", KifFault::kImpossiblePosition, 2, 0, 0},
    };
    for (const Case& c : cases) {
        const KifRecord r = readCsa(c.text);
        ASSERT_TRUE(r.error.has_value()) << c.name;
        EXPECT_EQ(r.error->fault, c.fault) << c.name;
        EXPECT_EQ(r.error->line, c.line) << c.name;
        EXPECT_EQ(r.error->move, c.move) << c.name;
        EXPECT_EQ(r.moves.size(), c.kept) << c.name;
    }
}

// From each start of its own, random games saved and read back are the same
// games, and every damaged copy of a diagram or CSA file reads without harm.
TEST(ForeignRecords, RandomGamesFromStartPositionsAndDamagedFiles) {
    // A fixed seed keeps the random games and the damaged bytes the same on every run.
    std::mt19937 rng(1515);
    const char* files[] = {"shogi_tsume_diagram_hands.kif", "shogi_gote_to_move_diagram.kif",
                           "shogi_csa_game_with_times.csa", "shogi_csa_handicap_game.csa"};
    for (const char* file : files) {
        const std::string bytes = readFile(dataPath(file));
        Game g = loaded(readRecordFile(file, bytes));
        g.toStart();
        for (int ply = 0; ply < 80; ++ply) {
            const MoveWord m = test::randomMove(g.position(), rng);
            if (m == MoveWord()) break;
            // Each random move is made with 0 to 99 seconds, so the saved times must read back
            // too.
            ASSERT_EQ(g.makeMove(m, static_cast<int>(rng() % 100)).status, MoveStatus::kMade) << file;
        }
        const Game back = loaded(readKif(g.save("x.kif")));
        EXPECT_EQ(back.moveList(), g.moveList()) << file;
        EXPECT_EQ(back.sfen(), g.sfen()) << file;
        EXPECT_EQ(back.record().entries(), g.record().entries()) << file;
        for (int round = 0; round < 300; ++round) {
            std::string damaged = bytes;
            // Between one and six random bytes are overwritten. Every third round the copy is also
            // cut to a random length shorter than the file.
            for (int k = 0; k < 1 + static_cast<int>(rng() % 6); ++k)
                damaged[rng() % damaged.size()] = static_cast<char>(rng() & 0xFF);
            if (round % 3 == 0) damaged.resize(rng() % damaged.size());
            const KifRecord r = readRecordFile(file, damaged);
            const Game d = loaded(r);
            // A damaged copy may fail to read, but loading whatever was read must leave a
            // consistent game.
            ASSERT_TRUE(d.consistent()) << file << " round " << round;
        }
    }
}

}  // namespace
}  // namespace shogi
