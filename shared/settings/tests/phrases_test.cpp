/*
 * Checks the phrase tree: a text format in which each line is a node and the count of leading tabs
 * or spaces gives its level. The reader builds a PhraseTree from that text, and the writer emits
 * one tab per level and ends every line with CRLF. Files are loaded and saved as Shift-JIS.
 * Editing rules are covered too: drag and drop, the add and remove buttons, and loading a past
 * file. describe flattens a tree into one string so a whole tree is compared in one assertion, and
 * expectConsistent checks the parent, level and child-index links after each read or edit. Random
 * inputs check that reading never yields a tree whose links disagree.
 */
#include "shared/settings/phrases.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "shared/settings/tests/tempfolder.h"

namespace settings {
namespace {

using testing::dataFile;
using testing::readRaw;
using testing::TempFolder;
using testing::writeRaw;

// The tree in one line: "level:text" per node in tree order, joined by "|";
// a "*" marks a node whose picture differs from its level.
std::string describe(const PhraseTree& tree) {
    std::string out;
    // inTreeOrder lists each node before its children, so "0:a|1:b" means b is under a.
    for (NodeId id : tree.inTreeOrder()) {
        const PhraseNode* n = tree.node(id);
        if (!out.empty()) out += "|";
        out += std::to_string(n->level) + ":" + n->text;
        // picture is kept apart from level, so the star shows nodes whose picture was changed by
        // setPicture or left unchanged by a move.
        if (n->picture != n->level) out += "*";
    }
    return out;
}

// Checks the links between nodes agree with each other and with the levels.
void expectConsistent(const PhraseTree& tree) {
    std::size_t seen = 0;
    for (NodeId id : tree.inTreeOrder()) {
        ++seen;
        const PhraseNode* n = tree.node(id);
        ASSERT_NE(n, nullptr);
        // Roots have kNoNode as parent, which counts as level -1 here, so every root must be at
        // level 0.
        int parentLevel = n->parent == kNoNode ? -1 : tree.node(n->parent)->level;
        EXPECT_EQ(n->level, parentLevel + 1);
        ASSERT_GE(tree.indexOf(id), 0);
        // For a root, children(kNoNode) is the root list, so root positions are checked the same
        // way as child positions.
        EXPECT_EQ(tree.children(n->parent)[static_cast<std::size_t>(tree.indexOf(id))], id);
    }
    // Nodes that are counted by size() but cannot be reached from the roots would make these two
    // numbers differ.
    EXPECT_EQ(seen, tree.size());
}

// errorLine is the 1-based line at which reading stopped with LevelJump, and 0 when the status is
// Ok.
struct ReadCase {
    const char* name;
    const char* text;
    const char* tree;
    PhraseReadStatus status;
    std::size_t errorLine;
};

TEST(PhraseReader, FollowsTheIndentRules) {
    // Every leading tab or space adds one level. A line may go back up any number of levels but
    // down only one, and the first line is level 0 whatever its indent. An empty line is a level-0
    // heading with empty text, and CR is dropped while trailing spaces stay. On a level jump,
    // reading stops and keeps the nodes before it, so "a\n\t\tb\nc" keeps only a.
    const ReadCase cases[] = {
        {"empty file", "", "", PhraseReadStatus::Ok, 0},
        {"siblings and children", "a\r\n\tb\r\n\tc\r\nd", "0:a|1:b|1:c|0:d", PhraseReadStatus::Ok, 0},
        {"LF only", "a\n\tb\n", "0:a|1:b", PhraseReadStatus::Ok, 0},
        {"up two levels at once", "a\n\tb\n\t\tc\nd", "0:a|1:b|2:c|0:d", PhraseReadStatus::Ok, 0},
        {"up one level", "a\n\tb\n\t\tc\n\td", "0:a|1:b|2:c|1:d", PhraseReadStatus::Ok, 0},
        {"indented first line", "\t\tfirst\n\tsecond", "0:first|1:second", PhraseReadStatus::Ok, 0},
        {"spaces count as levels", "a\n b\n \tc", "0:a|1:b|2:c", PhraseReadStatus::Ok, 0},
        {"trailing spaces kept", "a\r\n\tb  \r\n", "0:a|1:b  ", PhraseReadStatus::Ok, 0},
        {"empty line is a heading", "a\n\tb\n\nc", "0:a|1:b|0:|0:c", PhraseReadStatus::Ok, 0},
        {"lone newline", "\n", "0:", PhraseReadStatus::Ok, 0},
        {"level jump", "a\n\t\tb\nc", "0:a", PhraseReadStatus::LevelJump, 2},
        {"jump after phrases", "a\n\tb\n\t\t\tc\nd", "0:a|1:b", PhraseReadStatus::LevelJump, 3},
    };
    for (const auto& c : cases) {
        PhraseRead r = readPhrases(c.text);
        EXPECT_EQ(describe(r.tree), c.tree) << c.name;
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.errorLine, c.errorLine) << c.name;
        // Reads that fail still return a partial tree, so its links are checked as well.
        expectConsistent(r.tree);
    }
}

struct FixtureCase {
    const char* file;
    const char* tree;
    PhraseReadStatus status;
    std::size_t errorLine;
};

TEST(PhraseReader, ReadsShiftJisFixtures) {
    // These fixtures are stored as Shift-JIS, and loadPhraseText converts them to UTF-8 before
    // readPhrases sees them.
    const FixtureCase cases[] = {
        {"phrases_indented_first.txt",
         "0:挨拶|1:よろしくお願いします|1:ありがとうございました|0:対局|1:負けました",
         PhraseReadStatus::Ok, 0},
        {"phrases_level_jump.txt", "0:挨拶|1:よろしく", PhraseReadStatus::LevelJump, 3},
        {"phrases_empty_line.txt", "0:挨拶|1:よろしく|0:|0:対局", PhraseReadStatus::Ok, 0},
        // "ス" ends in the byte of "[" in Shift-JIS.
        {"phrases_spaces.txt", "0:挨拶|1:スペース一つ  |2:深い", PhraseReadStatus::Ok, 0},
    };
    for (const auto& c : cases) {
        PhraseFileText f = loadPhraseText(dataFile(c.file));
        ASSERT_EQ(f.status, ReadStatus::Ok) << c.file;
        PhraseRead r = readPhrases(f.text);
        EXPECT_EQ(describe(r.tree), c.tree) << c.file;
        EXPECT_EQ(r.status, c.status) << c.file;
        EXPECT_EQ(r.errorLine, c.errorLine) << c.file;
    }
}

TEST(PhraseWriter, WritesOneTabPerLevelAndRoundTrips) {
    PhraseTree tree;
    NodeId greet = tree.append(kNoNode, "挨拶");
    tree.append(greet, "よろしくお願いします");
    tree.append(greet, "ありがとうございました");
    tree.append(kNoNode, "対局");
    // The last line also ends in CRLF, and no extra blank line follows it.
    std::string text = writePhrases(tree);
    EXPECT_EQ(text, "挨拶\r\n\tよろしくお願いします\r\n\tありがとうございました\r\n対局\r\n");
    EXPECT_EQ(describe(readPhrases(text).tree), describe(tree));
    // An empty tree writes nothing, which matches how the reader treats an empty file.
    EXPECT_EQ(writePhrases(PhraseTree()), "");

    TempFolder dir;
    auto path = dir / "TEItaroIGO.txt";
    // savePhraseText converts the UTF-8 text to Shift-JIS and keeps the tabs and CRLF bytes as
    // they are.
    ASSERT_EQ(savePhraseText(path, text), WriteStatus::Ok);
    EXPECT_EQ(readRaw(path),
              "\x88\xa5\x8e\x41\r\n\t\x82\xe6\x82\xeb\x82\xb5\x82\xad\x82\xa8\x8a\xe8\x82\xa2\x82\xb5"
              "\x82\xdc\x82\xb7\r\n\t\x82\xa0\x82\xe8\x82\xaa\x82\xc6\x82\xa4\x82\xb2\x82\xb4\x82\xa2"
              "\x82\xdc\x82\xb5\x82\xbd\r\n\x91\xce\x8b\xc7\r\n");
    PhraseFileText back = loadPhraseText(path);
    ASSERT_EQ(back.status, ReadStatus::Ok);
    // Loading reverses the conversion exactly, including the line ends.
    EXPECT_EQ(back.text, text);
}

TEST(PhraseWriter, RandomTreesRoundTrip) {
    std::mt19937 rng(1404);
    // The words include an empty string, an inner space, half-width katakana and trailing spaces,
    // and each of them must survive a write and a read.
    const char* words[] = {"挨拶", "よろしく", "", "a b", "ｱｲｺﾝ", "対局  ", "表示"};
    for (int round = 0; round < 200; ++round) {
        PhraseTree tree;
        // Up to 5 headings with up to 3 phrases each, so trees have at most two levels.
        int headings = static_cast<int>(rng() % 6);
        for (int h = 0; h < headings; ++h) {
            NodeId head = tree.append(kNoNode, words[rng() % 7]);
            int phrases = static_cast<int>(rng() % 4);
            for (int p = 0; p < phrases; ++p) tree.append(head, words[rng() % 7]);
        }
        PhraseRead r = readPhrases(writePhrases(tree));
        ASSERT_EQ(r.status, PhraseReadStatus::Ok);
        ASSERT_EQ(describe(r.tree), describe(tree)) << "round " << round;
    }
}

TEST(PhraseReader, SurvivesRandomBytes) {
    std::mt19937 rng(777);
    // Weighted towards tabs, spaces and line ends. The explicit \x00 is drawn, while the literal's
    // own terminator is left out by sizeof minus 1.
    const char alphabet[] = "\t\t\t  \r\n\n\nab\x82\xa0\x00";
    for (int round = 0; round < 500; ++round) {
        std::string text;
        std::size_t len = rng() % 400;
        for (std::size_t i = 0; i < len; ++i) {
            text.push_back(rng() % 4 == 0 ? static_cast<char>(rng() % 256)
                                          : alphabet[rng() % (sizeof alphabet - 1)]);
        }
        PhraseRead r = readPhrases(text);
        expectConsistent(r.tree);
        // Texts may not come back byte for byte from arbitrary input, so only the levels are
        // compared.
        if (r.status == PhraseReadStatus::Ok) {
            // Levels survive a write and a read, whatever the texts were.
            PhraseRead again = readPhrases(writePhrases(r.tree));
            ASSERT_EQ(again.status, PhraseReadStatus::Ok);
            ASSERT_EQ(again.tree.size(), r.tree.size());
            auto a = r.tree.inTreeOrder();
            auto b = again.tree.inTreeOrder();
            for (std::size_t i = 0; i < a.size(); ++i) {
                ASSERT_EQ(r.tree.node(a[i])->level, again.tree.node(b[i])->level);
            }
        } else {
            // The first line is always level 0 and so can never jump, which means errorLine is at
            // least 2.
            ASSERT_GE(r.errorLine, 2u);
        }
    }
    // Deep nesting one level at a time is accepted and costs no recursion.
    std::string deep;
    // Line i has i tabs, so each line goes exactly one level deeper, making a single chain 2000
    // nodes deep.
    for (int i = 0; i < 2000; ++i) deep += std::string(static_cast<std::size_t>(i), '\t') + "x\n";
    PhraseRead r = readPhrases(deep);
    EXPECT_EQ(r.status, PhraseReadStatus::Ok);
    EXPECT_EQ(r.tree.size(), 2000u);
    // Each of the 2000 lines gains one CR, because the input used LF and the writer emits CRLF.
    EXPECT_EQ(writePhrases(r.tree).size(), deep.size() + 2000);  // CR added per line
}

// The settings window's starting tree: H1[p1 p2] H2[p3] H3[].
struct EditTree {
    PhraseTree tree;
    std::map<std::string, NodeId> ids;
    EditTree() {
        // The tree is built through the reader, so ids are the ones the reader assigns.
        PhraseRead r = readPhrases("H1\n\tp1\n\tp2\nH2\n\tp3\nH3\n");
        tree = std::move(r.tree);
        // The texts in this tree are all different, so each text maps to a single id.
        for (NodeId id : tree.inTreeOrder()) ids[tree.node(id)->text] = id;
        // "outside" maps to kNoNode and stands for a drop on empty space.
        ids["outside"] = kNoNode;
    }
};

struct DropCase {
    const char* dragged;
    const char* target;
    // The value that dropNode must return; when it is false, the tree must also be left unchanged.
    bool changed;
    const char* after;
};

TEST(PhraseEditing, DragAndDropRules) {
    // A phrase dropped on a phrase or on a heading becomes the last phrase of that heading. A
    // heading dropped on a heading moves to the end of the root list. A heading dropped on a
    // phrase, or anything dropped on kNoNode, returns false and moves nothing.
    const DropCase cases[] = {
        {"p1", "p3", true, "0:H1|1:p2|0:H2|1:p3|1:p1|0:H3"},        // phrase on phrase: end of its heading
        {"p1", "p2", true, "0:H1|1:p2|1:p1|0:H2|1:p3|0:H3"},        // same heading: to the end
        {"p3", "H1", true, "0:H1|1:p1|1:p2|1:p3|0:H2|0:H3"},        // phrase on heading: its last phrase
        {"p1", "H3", true, "0:H1|1:p2|0:H2|1:p3|0:H3|1:p1"},        // onto an empty heading
        {"H1", "H2", true, "0:H2|1:p3|0:H3|0:H1|1:p1|1:p2"},        // heading: end of the list, not next to H2
        {"H3", "H1", true, "0:H1|1:p1|1:p2|0:H2|1:p3|0:H3"},        // already last: stays last
        {"H1", "p3", false, "0:H1|1:p1|1:p2|0:H2|1:p3|0:H3"},       // heading on phrase: nothing
        {"H1", "outside", false, "0:H1|1:p1|1:p2|0:H2|1:p3|0:H3"},  // outside any node: nothing
        {"p1", "outside", false, "0:H1|1:p1|1:p2|0:H2|1:p3|0:H3"},
    };
    for (const auto& c : cases) {
        EditTree t;
        // Each row starts from a fresh EditTree, so the rows do not affect each other.
        EXPECT_EQ(dropNode(t.tree, t.ids[c.dragged], t.ids[c.target]), c.changed)
            << c.dragged << " on " << c.target;
        EXPECT_EQ(describe(t.tree), c.after) << c.dragged << " on " << c.target;
        expectConsistent(t.tree);
    }
}

TEST(PhraseEditing, PictureIndexNotLevelTellsHeadingsApart) {
    // A phrase showing the heading picture is treated as a heading...
    EditTree t;
    // setPicture changes only the picture, so p3 stays at level 1 under H2.
    t.tree.setPicture(t.ids["p3"], 0);
    EXPECT_TRUE(dropNode(t.tree, t.ids["p1"], t.ids["p3"]));
    // Because p3 now counts as a heading, p1 goes under it at level 2, and the star shows that
    // p1's picture no longer matches its level.
    EXPECT_EQ(describe(t.tree), "0:H1|1:p2|0:H2|1:p3*|2:p1*|0:H3");

    // ...and a heading showing the phrase picture as a phrase, which has no
    // heading above it to take the drop.
    EditTree u;
    u.tree.setPicture(u.ids["H3"], 1);
    // H3 now counts as a phrase. A phrase dropped on it needs the heading above it, which a root
    // does not have, and a heading dropped on a phrase does nothing.
    EXPECT_FALSE(dropNode(u.tree, u.ids["p1"], u.ids["H3"]));
    EXPECT_FALSE(dropNode(u.tree, u.ids["H1"], u.ids["H3"]));
}

TEST(PhraseEditing, ButtonsOfTheEditor) {
    EditTree t;
    EXPECT_EQ(addPhrase(t.tree, kNoNode), kNoNode);  // nothing selected
    EXPECT_EQ(describe(t.tree), "0:H1|1:p1|1:p2|0:H2|1:p3|0:H3");

    // On a heading, the new phrase goes last under that heading; on a phrase, it goes last under
    // that phrase's heading. Both get the default text and picture 1.
    NodeId onHeading = addPhrase(t.tree, t.ids["H2"]);
    NodeId onPhrase = addPhrase(t.tree, t.ids["p1"]);
    EXPECT_EQ(t.tree.node(onHeading)->picture, 1);
    EXPECT_EQ(t.tree.node(onPhrase)->parent, t.ids["H1"]);
    EXPECT_EQ(describe(t.tree), "0:H1|1:p1|1:p2|1:新規定型文|0:H2|1:p3|1:新規定型文|0:H3");

    // addHeading puts the new heading first among the roots, with picture 0 and its own default
    // text.
    NodeId heading = addHeading(t.tree);
    EXPECT_EQ(t.tree.roots().front(), heading);
    EXPECT_EQ(t.tree.node(heading)->picture, 0);
    EXPECT_EQ(t.tree.node(heading)->text, "新規項目");

    // Editing keeps a text on its own line and at its own level.
    EXPECT_TRUE(t.tree.setText(t.ids["p2"], "\t 二行\r\nの文"));
    EXPECT_EQ(t.tree.node(t.ids["p2"])->text, "二行  の文");

    std::size_t before = t.tree.size();
    EXPECT_TRUE(t.tree.remove(t.ids["H1"]));  // with its phrases
    // Four nodes go: H1, p1, p2 and the phrase that was added under H1.
    EXPECT_EQ(t.tree.size(), before - 4);
    EXPECT_EQ(t.tree.node(t.ids["p1"]), nullptr);
    // node() gives nullptr for a removed id, and a second remove returns false.
    EXPECT_FALSE(t.tree.remove(t.ids["p1"]));
    EXPECT_EQ(describe(t.tree), "0:新規項目|0:H2|1:p3|1:新規定型文|0:H3");
    expectConsistent(t.tree);

    // Ids of removed nodes are never handed out again.
    NodeId fresh = t.tree.append(kNoNode, "x");
    // Ids only grow, so an old id held in the map cannot end up pointing at a new node.
    EXPECT_GT(fresh, onPhrase);
    EXPECT_EQ(t.tree.node(t.ids["H1"]), nullptr);
}

TEST(PhraseEditing, LoadingAPastFile) {
    EditTree t;
    // A file that is not there leaves the current tree untouched.
    PastLoad missing = loadPastFile(t.tree, dataFile("no_such_file.txt"));
    EXPECT_EQ(missing.status, PastLoadStatus::Missing);
    EXPECT_EQ(describe(t.tree), "0:H1|1:p1|1:p2|0:H2|1:p3|0:H3");

    // A file that is read replaces the whole tree.
    PastLoad ok = loadPastFile(t.tree, dataFile("phrases_empty_line.txt"));
    EXPECT_EQ(ok.status, PastLoadStatus::Loaded);
    EXPECT_EQ(describe(t.tree), "0:挨拶|1:よろしく|0:|0:対局");

    // On a level jump, the tree is replaced by the part read before the jump, and errorLine says
    // where reading stopped.
    PastLoad jump = loadPastFile(t.tree, dataFile("phrases_level_jump.txt"));
    EXPECT_EQ(jump.status, PastLoadStatus::LevelJump);
    EXPECT_EQ(jump.errorLine, 3u);
    EXPECT_EQ(describe(t.tree), "0:挨拶|1:よろしく");
}

TEST(PhraseTree, MovesRefuseCycles) {
    PhraseTree tree;
    NodeId a = tree.append(kNoNode, "a");
    NodeId b = tree.append(a, "b");
    NodeId c = tree.append(b, "c");
    // A node cannot be moved under its own descendant, under itself, or under an id that does not
    // exist.
    EXPECT_FALSE(tree.moveToEnd(a, c));
    EXPECT_FALSE(tree.moveToEnd(a, a));
    EXPECT_FALSE(tree.moveToEnd(a, 999));
    // Moving c to kNoNode makes it a root at level 0. Its picture is kept, hence the star.
    EXPECT_TRUE(tree.moveToEnd(c, kNoNode));
    EXPECT_EQ(describe(tree), "0:a|1:b|0:c*");
    // Inserting under an unknown parent adds nothing and returns kNoNode.
    EXPECT_EQ(tree.insert(999, 0, "x"), kNoNode);
}

}  // namespace
}  // namespace settings
