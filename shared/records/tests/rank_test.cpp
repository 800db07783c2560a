/*
 * Tests the conversions declared in rank.h between rank codes, Japanese labels, ratings and sort
 * keys. Labels are checked per program copy from one table, and every standard code must come back
 * from its own label. The rating tables are written out band by band, so each edge, the ends of
 * int and the clamping of out-of-table codes are probed in both directions. Sort keys are checked
 * directly and by sorting a member list. A seeded random test feeds fragments of codes and labels,
 * some of them broken UTF-8, to every function and checks only ranges and encoding.
 */
#include "shared/records/rank.h"

#include "shared/text/sjis.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

namespace records {
namespace {

// Builds all 38 standard codes in lower case, in the order 1d-9d, 1k-20k, 1p-9p. The sort test
// reverses this order before sorting.
std::vector<std::string> allCodes() {
    std::vector<std::string> codes;
    for (int n = 1; n <= 9; ++n) codes.push_back(std::to_string(n) + "d");
    for (int n = 1; n <= 20; ++n) codes.push_back(std::to_string(n) + "k");
    for (int n = 1; n <= 9; ++n) codes.push_back(std::to_string(n) + "p");
    return codes;
}

struct LabelCase {
    std::string_view code;
    std::string_view lobby;
    std::string_view go;
    std::string_view shogi;
};

const LabelCase kLabels[] = {
    {"6d", "六段", "六段", "六段"},
    {"1d", "初段", "初段", "初段"},
    {"9d", "九段", "九段", "九段"},
    {"15k", "15級", "15級", "15級"},
    {"1k", "1級", "1級", "1級"},
    {"3p", "ﾌﾟﾛ三段", "ﾌﾟﾛ三段", "ﾌﾟﾛ三段"},
    {"10d", "段", "段", "段"},          // no numeral for 10
    {"0d", "段", "段", "段"},
    {"-1d", "段", "段", "段"},
    {"d", "段", "段", "段"},
    {"xd", "段", "段", "段"},           // not a number: numeral of 0
    {"10p", "ﾌﾟﾛ段", "ﾌﾟﾛ段", "ﾌﾟﾛ段"},
    {"k", "級", "級", "級"},
    {"abck", "abc級", "abc級", "abc級"},  // a kyu number text is kept as written
    {"x", "???", "???", ""},
    {"6D", "???", "六段", "六段"},       // only the board programs accept upper case
    {"20K", "???", "20級", "20級"},
    {"3P", "???", "ﾌﾟﾛ三段", "ﾌﾟﾛ三段"},
    {"六段", "???", "???", ""},           // a label is no code
    {"", "", "", ""},
};

TEST(RankLabels, CodeToLabelInEachProgram) {
    for (const LabelCase& c : kLabels) {
        EXPECT_EQ(RankCodeToLabel(c.code, RankVariant::Lobby), c.lobby) << c.code;
        EXPECT_EQ(RankCodeToLabel(c.code, RankVariant::Go), c.go) << c.code;
        EXPECT_EQ(RankCodeToLabel(c.code, RankVariant::Shogi), c.shogi) << c.code;
    }
}

TEST(RankLabels, LabelToCode) {
    struct Case {
        std::string_view label;
        std::string_view code;
    };
    // The odd rows pin how far the reading goes: 十 has no digit and stays, "ﾌﾟﾛ" alone gives an
    // empty code, and text without a rank word comes back as written, except that "二三" has its
    // first numeral turned into a digit.
    const Case kCases[] = {
        {"六段", "6d"},      {"16級", "16k"},  {"ﾌﾟﾛ九段", "9p"}, {"初段", "1d"},   {"???", "???"},
        {"", ""},            {"20級", "20k"},  {"1級", "1k"},     {"九段", "9d"},   {"ﾌﾟﾛ三段", "3p"},
        {"段", "d"},         {"級", "k"},      {"十段", "十d"},    // no digit for 十
        {"ﾌﾟﾛ段", "p"},     {"ﾌﾟﾛ", ""},      {"alpha", "alpha"}, {"二三", "2三"},  {"三", "三"},
    };
    for (const Case& c : kCases) EXPECT_EQ(RankLabelToCode(c.label), c.code) << c.label;
}

// Each of the 38 codes, in each copy, must give a label that reads back to itself. For example, 1d
// goes to 初段 and back to 1d.
TEST(RankLabels, EveryCodeRoundTripsThroughItsLabel) {
    for (const std::string& code : allCodes()) {
        for (RankVariant v : {RankVariant::Lobby, RankVariant::Go, RankVariant::Shogi})
            EXPECT_EQ(RankLabelToCode(RankCodeToLabel(code, v)), code) << code;
    }
}

// One row of a rating table: ratings from `from` up to one below the next stronger row's `from`
// get `code`. For example, Go 1d covers 250..262.
struct Band {
    int from;
    const char* code;
};

// The rating tables, highest band first; below the last, the bottom code.
const Band kGoBands[] = {
    {360, "9d"}, {345, "8d"}, {330, "7d"}, {315, "6d"},  {302, "5d"},  {289, "4d"},  {276, "3d"},
    {263, "2d"}, {250, "1d"}, {240, "1k"}, {230, "2k"},  {220, "3k"},  {210, "4k"},  {200, "5k"},
    {190, "6k"}, {180, "7k"}, {170, "8k"}, {160, "9k"},  {150, "10k"}, {142, "11k"}, {134, "12k"},
    {126, "13k"}, {118, "14k"}, {110, "15k"}, {102, "16k"}, {94, "17k"}, {86, "18k"}, {78, "19k"},
};
// Band widths shrink from 11 or 12 points among the dan ranks to 8 among the weakest kyu ranks.
// Anything under 65 is 16k.
const Band kShogiBands[] = {
    {256, "6d"}, {245, "5d"}, {233, "4d"},  {222, "3d"},  {211, "2d"},  {200, "1d"},  {190, "1k"},
    {180, "2k"}, {170, "3k"}, {160, "4k"},  {150, "5k"},  {141, "6k"},  {132, "7k"},  {123, "8k"},
    {114, "9k"}, {105, "10k"}, {97, "11k"}, {89, "12k"},  {81, "13k"},  {73, "14k"},  {65, "15k"},
};

// For each row, checks its lowest rating and the rating one below, which must fall in the next row
// or, after the last row, in bottom. Then INT_MAX must clamp to the top code, and 0, negatives and
// INT_MIN to bottom.
template <std::size_t N>
void expectBandEdges(const Band (&bands)[N], const char* bottom, std::string (*rank)(int)) {
    for (std::size_t i = 0; i < N; ++i) {
        const char* below = i + 1 < N ? bands[i + 1].code : bottom;
        EXPECT_EQ(rank(bands[i].from), bands[i].code) << bands[i].from;
        EXPECT_EQ(rank(bands[i].from - 1), below) << bands[i].from - 1;
    }
    EXPECT_EQ(rank(INT_MAX), bands[0].code);
    EXPECT_EQ(rank(0), bottom);
    EXPECT_EQ(rank(-50), bottom);
    EXPECT_EQ(rank(INT_MIN), bottom);
}

TEST(RankRatings, GoBandEdges) {
    expectBandEdges(kGoBands, "20k", RatingToGoRank);
    EXPECT_EQ(RatingToGoRank(250), "1d");
    EXPECT_EQ(RatingToGoRank(249), "1k");
    // 77 is the first rating under the 19k row at 78, so it gives the bottom code.
    EXPECT_EQ(RatingToGoRank(77), "20k");
}

TEST(RankRatings, ShogiBandEdges) {
    expectBandEdges(kShogiBands, "16k", RatingToShogiRank);
    EXPECT_EQ(RatingToShogiRank(256), "6d");
    EXPECT_EQ(RatingToShogiRank(255), "5d");
    EXPECT_EQ(RatingToShogiRank(64), "16k");
}

TEST(RankRatings, RatingOfEveryRank) {
    // Go ratings sit inside their bands (1d gets 256 in 250..262), while Shogi ratings sit on each
    // band's lowest value (1k gets 190). Professionals take the dan rating of the same number in
    // both games.
    const int kGoDan[] = {256, 269, 282, 295, 308, 322, 337, 352, 367};
    const int kGoKyu[] = {245, 235, 225, 215, 205, 195, 185, 175, 165, 155,
                          146, 138, 130, 122, 114, 106, 98,  90,  80,  74};
    const int kShogiDan[] = {200, 211, 222, 233, 245, 256};
    const int kShogiKyu[] = {190, 180, 170, 160, 150, 141, 132, 123, 114, 105, 97, 89, 81, 73, 65, 60};
    for (int n = 1; n <= 9; ++n) {
        EXPECT_EQ(GoRankToRating(std::to_string(n) + "d"), kGoDan[n - 1]) << n;
        EXPECT_EQ(GoRankToRating(std::to_string(n) + "p"), kGoDan[n - 1]) << n;
    }
    for (int n = 1; n <= 20; ++n) EXPECT_EQ(GoRankToRating(std::to_string(n) + "k"), kGoKyu[n - 1]) << n;
    for (int n = 1; n <= 6; ++n) {
        EXPECT_EQ(ShogiRankToRating(std::to_string(n) + "d"), kShogiDan[n - 1]) << n;
        EXPECT_EQ(ShogiRankToRating(std::to_string(n) + "p"), kShogiDan[n - 1]) << n;
    }
    for (int n = 1; n <= 16; ++n) EXPECT_EQ(ShogiRankToRating(std::to_string(n) + "k"), kShogiKyu[n - 1]) << n;
}

// The rating given to an amateur rank lies inside that rank's band.
TEST(RankRatings, RatingOfARankFallsInItsBand) {
    for (const Band& b : kGoBands) EXPECT_EQ(RatingToGoRank(GoRankToRating(b.code)), b.code);
    // 20k and 16k have no row of their own. Their ratings (74 and 60) lie below the last row and
    // so map back to the bottom code.
    EXPECT_EQ(RatingToGoRank(GoRankToRating("20k")), "20k");
    for (const Band& b : kShogiBands) EXPECT_EQ(RatingToShogiRank(ShogiRankToRating(b.code)), b.code);
    EXPECT_EQ(RatingToShogiRank(ShogiRankToRating("16k")), "16k");
}

TEST(RankRatings, CodesOutsideTheTablesTakeTheNearestEnd) {
    struct Case {
        std::string_view code;
        int go;
        int shogi;
    };
    // Clamping works on the code's number. 7p and 7d rate as Go 7d, but as Shogi 6d (256) because
    // the Shogi dan table ends at 6. 17k is past the Shogi kyu table and takes its last rating,
    // 60.
    const Case kCases[] = {
        {"", 0, 0},
        {"10p", 367, 256},   // beyond the dan tables
        {"7p", 337, 256},
        {"7d", 337, 256},
        {"0d", 256, 200},    // below 1 counts as 1
        {"-3d", 256, 200},
        {"21k", 74, 60},
        {"17k", 98, 60},
        {"99999999999k", 245, 190},  // not a number: default 1
        {"k", 245, 190},
        {"xk", 245, 190},
        {"d", 256, 200},
        {"x", 245, 190},     // any other letter reads the kyu table
        {"6D", 195, 141},    // lower case only: "D" is another letter
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(GoRankToRating(c.code), c.go) << c.code;
        EXPECT_EQ(ShogiRankToRating(c.code), c.shogi) << c.code;
    }
}

TEST(RankSorting, SortKeys) {
    struct Case {
        std::string_view code;
        int key;
    };
    // The keys are -10-n for p (9p gives -19), 1-n for d (9d gives -8) and n for k. A missing
    // number counts as 1 for p and d, but as 10 for k, the key an empty code also gets.
    const Case kCases[] = {
        {"9p", -19}, {"1p", -11}, {"p", -11}, {"9d", -8}, {"1d", 0}, {"d", 0}, {"1k", 1}, {"20k", 20},
        {"k", 10},   {"", 10},    {"x", 0},   {"6D", 0},  {"xk", 10}, {"-2147483648d", INT_MAX},
        {"2147483647p", INT_MIN},
    };
    for (const Case& c : kCases) EXPECT_EQ(RankSortKey(c.code), c.key) << c.code;
}

TEST(RankSorting, MemberListOrdersStrongestFirst) {
    // Labels are turned into codes before keying. All eight keys differ, so the expected order
    // holds whatever the sort's tie rule.
    std::vector<std::string> labels = {"20級", "初段", "ﾌﾟﾛ初段", "1級", "九段", "ﾌﾟﾛ九段", "10級", "五段"};
    std::stable_sort(labels.begin(), labels.end(), [](const std::string& a, const std::string& b) {
        return RankSortKey(RankLabelToCode(a)) < RankSortKey(RankLabelToCode(b));
    });
    EXPECT_THAT(labels, ::testing::ElementsAre("ﾌﾟﾛ九段", "ﾌﾟﾛ初段", "九段", "五段", "初段", "1級", "10級", "20級"));

    // Every code, sorted by key, comes out as professionals, dan, kyu, strongest first.
    std::vector<std::string> codes = allCodes();
    // Reversed, the codes arrive as 9p-1p, 20k-1k, 9d-1d. So the dan group must move ahead of the
    // kyu group, and both must flip inside.
    std::reverse(codes.begin(), codes.end());
    std::stable_sort(codes.begin(), codes.end(),
                     [](const std::string& a, const std::string& b) { return RankSortKey(a) < RankSortKey(b); });
    std::vector<std::string> expected;
    for (int n = 9; n >= 1; --n) expected.push_back(std::to_string(n) + "p");
    for (int n = 9; n >= 1; --n) expected.push_back(std::to_string(n) + "d");
    for (int n = 1; n <= 20; ++n) expected.push_back(std::to_string(n) + "k");
    EXPECT_EQ(codes, expected);
}

// Rank texts come from the server and from records: any text at all is taken
// without failing, and UTF-8 in gives UTF-8 out.
TEST(RankLabels, RandomTextsAreTakenCalmly) {
    // The fixed seed makes every run draw the same 5000 texts. The pieces mix label words, code
    // letters, signs and lone bytes that break UTF-8.
    std::mt19937 rng(612);
    const std::vector<std::string> kPieces = {"段", "級", "ﾌﾟﾛ", "初", "九", "十", "1", "0", "-", "+",
                                              "d",  "k",  "p",   "D",  "x",  "?",  " ", "\xe6", "\x80", "\xff"};
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        for (int i = 0, n = std::uniform_int_distribution<int>(0, 6)(rng); i < n; ++i)
            text += kPieces[std::uniform_int_distribution<std::size_t>(0, kPieces.size() - 1)(rng)];
        // Valid UTF-8 output is required only for valid UTF-8 input. Broken inputs must merely be
        // taken without failing.
        const bool valid = sjis::isValidUtf8(text);
        for (RankVariant v : {RankVariant::Lobby, RankVariant::Go, RankVariant::Shogi}) {
            const std::string label = RankCodeToLabel(text, v);
            ASSERT_TRUE(!valid || sjis::isValidUtf8(label)) << text;
        }
        const std::string code = RankLabelToCode(text);
        ASSERT_TRUE(!valid || sjis::isValidUtf8(code)) << text;
        const int go = GoRankToRating(text);
        const int shogi = ShogiRankToRating(text);
        // A rating is 0, which the empty text gives, or lies between the weakest kyu and the
        // strongest dan rating: 74..367 for Go and 60..256 for Shogi.
        ASSERT_TRUE(go == 0 || (go >= 74 && go <= 367)) << text;
        ASSERT_TRUE(shogi == 0 || (shogi >= 60 && shogi <= 256)) << text;
        (void)RankSortKey(text);
    }
}

}  // namespace
}  // namespace records
