#pragma once
// KIF record files: the text format of saved Shogi games.
//
// Our files are Shift-JIS with CR LF: seven header lines (title, file name,
// start time, handicap, both players, the column line) and one line per move
// with the time used, "   1 ７六歩(77)   ( 0:07/00:00:07)". A game that starts
// from a position of its own has "手合割：その他" and the position diagram
// (both hands, the board, "後手番" when the second seat moves first) before the
// column line. The reader also takes the files of other programs: extra header
// lines, padded values, "#" comments after a value, comment ("*"), bookmark
// ("&") and "#" lines, position diagrams (局面図, "残りの駒全部" in a hand),
// every handicap that has a name, result lines ("まで77手で先手の勝ち", "投了",
// "中断", "封じ手", ...), a last move that takes a king left in check, branch
// marks ("+" after a move) and 変化 blocks (the main line is read), in
// Shift-JIS or UTF-8.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shogi/engine/record.h"
#include "shogi/engine/start_position.h"

namespace shogi {

struct DateTime {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// "yyyy/mm/dd(ddd) hh:nn:ss" with the Japanese short weekday, "2004/03/05(金) 14:07:00".
std::string formatStartTime(const DateTime& t);
// The proposed name of a new record file, "yydm_hhmm.kif": 0453_1407.kif.
std::string proposedFileName(const DateTime& t);

struct KifHeader {
    std::optional<DateTime> startTime;  // absent when the file has none or it does not convert
    int handicap = 0;                   // 0..15, or kOtherHandicap with `start`
    std::optional<StartPosition> start; // the position diagram, when it is no named handicap
    std::string blackName;              // first seat (先手 or 下手)
    std::string whiteName;              // second seat (後手 or 上手)
};

// Side labels of a handicap: "先手"/"後手" for the even game and a position of
// its own, "下手"/"上手" for the handicaps.
std::string_view firstSeatLabel(int handicap);
std::string_view secondSeatLabel(int handicap);

// Why a line was refused.
enum class KifFault {
    kBadDestination,     // neither 同 nor a full-width file digit and rank
    kSameOnFirstMove,    // 同 with no earlier move
    kUnknownPiece,       // no piece name where one belongs
    kBadSource,          // no "(digits)" source, or not the mover's piece there
    kNotInHand,          // a drop of a piece the mover does not hold
    kIllegalMove,        // the piece cannot move or be dropped there, or a wrong 成
    kCapturesKing,       // the move would take a king
    kUnknownHandicap,    // the 手合割 names no handicap we can set up
    kBoardDiagram,       // the position diagram is incomplete or unreadable (or missing for その他)
    kImpossiblePosition, // the diagram holds more pieces than a set, or two kings of a seat
    kWrongSide,          // a move of the side not to move (CSA files name the side)
    kUnreadableLine,     // none of the line forms of a record
    kNotARecord,         // no line of the file is a header, column or move line
};
// A short Japanese description of the fault, for the message shown with the line.
std::string_view describe(KifFault fault);

struct KifError {
    int line = 0;      // 1-based line number in the file
    int move = 0;      // number of the move refused; 0 for a header line
    std::string text;  // the line itself (UTF-8)
    KifFault fault = KifFault::kUnreadableLine;
};

struct KifRecord {
    KifHeader header;
    std::vector<RecordEntry> moves;  // check flags are left false; replaying sets them
    std::string result;              // "投了", "中断", "封じ手", "まで77手で先手の勝ち", ... or ""
    std::optional<KifError> error;   // the line that stopped the reading
};

enum class KifEncoding { kAuto, kShiftJis, kUtf8 };

// The encoding of a file from its name and bytes: ".kifu" files are UTF-8, a
// ".kif" that is valid UTF-8 (beyond ASCII) too, anything else Shift-JIS.
KifEncoding detectEncoding(std::string_view fileName, std::string_view bytes);

// Reads a record. Never fails as a whole: on a line it cannot take it keeps
// the header and the moves before that line and names the line in `error`.
KifRecord readKif(std::string_view bytes, KifEncoding encoding = KifEncoding::kAuto);

// The bytes of a record file (Shift-JIS, CR LF). `filePath` goes into line 2;
// with `rotate` (the local player moved second online) the move texts name the
// cells as the first seat sees them.
std::string writeKif(const KifHeader& header, std::string_view filePath, const std::vector<RecordEntry>& moves,
                     bool rotate = false);

}  // namespace shogi
