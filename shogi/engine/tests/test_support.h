#pragma once
// Helpers for the engine tests: positions from board diagrams, cells from
// shogi names, and a seeded random player.
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "shogi/engine/game.h"
#include "shogi/engine/position.h"

namespace shogi::test {

// A position from nine rows of nine cells as displayed (side 1 at the top).
// Each cell is a prefix and a piece character: " 歩" side 0, "v歩" side 1,
// " ・" empty. Promoted pieces: と 杏 圭 全 竜(or 龍) 馬. Kings: 玉 and 王.
// `hands` lists hand pieces as "0歩" or "1金" entries (side, piece).
Position positionFrom(const std::vector<std::string_view>& rows, std::string_view hands = "");

// Cell of a shogi name without flip, "７六" -> (2, 5).
Square cellOf(std::string_view name);

// A board move between two cells named in shogi terms.
MoveWord moveOn(const Position& p, std::string_view from, std::string_view to, bool promote = false);
MoveWord dropOn(const Position& p, int side, int kind, std::string_view to);

// Every move the side to move can make (board moves with a promotion choice
// where one exists, drops), king captures excluded.
std::vector<MoveWord> legalMoves(const Position& p);

// A random move of the side to move, or an empty word when there is none.
MoveWord randomMove(const Position& p, std::mt19937& rng);

std::string readFile(const std::string& path);
std::string dataPath(const std::string& name);

}  // namespace shogi::test
