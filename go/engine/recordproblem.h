#pragma once
// What went wrong while reading a record: each problem names the line (1-based
// line of the file, 0 when the text came from elsewhere) and the reason.
#include <cstdint>
#include <string>
#include <vector>

namespace go {

enum class RecordIssue : std::uint8_t {
    FileMissing,        // no such file
    FileUnreadable,     // the file could not be read
    FileTooLarge,       // larger than any record; not read
    UnknownCharset,     // CA names a charset the system does not know; read as Shift-JIS
    InvalidText,        // bytes not valid in the declared charset; read as far as possible
    NoGameTree,         // no property found at all
    UnterminatedValue,  // the text ends inside a value (truncated file)
    UnexpectedText,     // characters outside any property, skipped
    ValueWithoutName,   // "[...]" with no property name before it, skipped
    NameWithoutValue,   // a property name with no value, skipped
    ExtraValues,        // a move with several values: the first was used
    VariationsSkipped,  // only the main line was read
    BadSize,            // SZ outside 2 .. 19: 19 lines used
    BadHandicap,        // HA outside 0 .. 9, or no handicap points on this size
    BadPoint,           // a point off the board
    MoveOnStone,        // a move the rules refuse: the point holds a stone
    MoveOnKoPoint,      //   the point is the forbidden point (an immediate ko recapture)
    SuicideMove,        //   the stone would have no liberty and captures nothing
    SetupWithoutLiberty,  // setup stones that would stand without liberty, left off
};

struct RecordProblem {
    int line = 0;
    RecordIssue issue = RecordIssue::UnexpectedText;
    std::string detail;  // the offending text, short; a refused move as the file has it, "B[dd]"
    int move = 0;        // number of the refused move in the main line; 0 for other problems
};

using RecordProblems = std::vector<RecordProblem>;

// A short Japanese description of the issue for a message window.
const char* describe(RecordIssue issue);

// The whole line a message window shows for a problem: where, which move and
// why, "5行目: 12手目 B[dd]: そこには石があります".
std::string problemText(const RecordProblem& problem);

}  // namespace go
