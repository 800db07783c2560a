#pragma once
// CSA record files (".csa"): the other text format Shogi programs read and
// write, read into the same record as a KIF file. Saving stays KIF.
//
//   V2.2                       version (optional)
//   N+先手の名前 / N-後手の名前    players
//   $START_TIME:2024/05/01 10:00:00
//   PI82HI22KA                 the even set-up less the named pieces, or
//   P1-KY-KE ... P9+KY ...     nine rows, and P+00FU / P-00AL for hands
//   +                          the side to move first
//   +7776FU,T12                a move (piece as it stands after it), its seconds
//   %TORYO                     the end
//
// Statements may share a line, separated by ","; "'" begins a comment line; a
// "/" line ends the first of several games in one file.
#include <string_view>

#include "shogi/engine/kif.h"

namespace shogi {

// Reads a CSA record (Shift-JIS, or UTF-8 when the bytes are valid UTF-8).
// Never fails as a whole: on a statement it cannot take it keeps what came
// before and names the line in `error`.
KifRecord readCsa(std::string_view bytes, KifEncoding encoding = KifEncoding::kAuto);

// Whether record bytes are CSA rather than KIF: the first line that is no
// comment opens the way CSA files do (a version line, N+/N-, P1/PI, a $ key,
// a move). The contents decide, not the name: a KIF file saved as ".csa" is
// still read as KIF.
bool looksLikeCsa(std::string_view bytes);

// Reads a record file of either format, chosen by its contents; the name
// decides the encoding of a KIF file (".kifu" is UTF-8).
KifRecord readRecordFile(std::string_view fileName, std::string_view bytes);

}  // namespace shogi
