#pragma once
// Ranks: a rating in points (held by the server), a short rank code carried in
// records and headers ("6d", "15k", "3p") and a Japanese label shown to users
// ("六段", "15級", "ﾌﾟﾛ三段"). All texts are UTF-8.
//
// A code is a number text followed by one letter: "d" amateur dan, "k" kyu, "p"
// professional dan. Number texts are read as optionally signed decimal
// integers; anything else counts as "not a number" (and takes the default the
// function names).
//
// Ratings of codes outside the rating tables (a Go kyu rank above 20k, a Shogi
// professional above 6p, 0d, a negative number) are those of the nearest end of
// the table: numbers below 1 count as 1, numbers beyond the last row as the last
// row. So Go 25k rates as 20k (74), Go 10p as 9d (367), Shogi 8p as 6d (256).
#include <string>
#include <string_view>

namespace records {

// Which program's copy: the board programs read codes in either letter case;
// the lobby reads lower case only. The Shogi program shows nothing for a code
// it does not understand, the others "???".
enum class RankVariant { Lobby, Go, Shogi };

// "6d" -> "六段", "15k" -> "15級", "3p" -> "ﾌﾟﾛ三段"; dan numbers outside 1..9 give
// "段" alone. Empty code -> empty label.
std::string RankCodeToLabel(std::string_view code, RankVariant variant);

// "六段" -> "6d", "16級" -> "16k", "ﾌﾟﾛ九段" -> "9p", "初段" -> "1d"; a label that is
// no rank comes back much as it was ("???" stays "???"). Empty -> empty.
std::string RankLabelToCode(std::string_view label);

// The rank code of a rating by the Go table (9d from 360 down to 20k below 78).
std::string RatingToGoRank(int rating);

// The rank code of a rating by the Shogi table (6d from 256 down to 16k below 65).
std::string RatingToShogiRank(int rating);

// A rating for a Go rank code ("d" and "p" by the dan table, any other letter
// by the kyu table; number default 1). Empty code -> 0.
int GoRankToRating(std::string_view code);

// As GoRankToRating with the Shogi tables.
int ShogiRankToRating(std::string_view code);

// Sort key of a rank code, smaller = stronger: professionals (9p = -19, 1p = -11),
// then dan (9d = -8, 1d = 0), then kyu (1k = 1, 20k = 20); other letters 0,
// empty code 10.
int RankSortKey(std::string_view code);

}  // namespace records
