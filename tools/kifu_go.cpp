// kifu go FILE
#include <ostream>

#include "go/engine/recordfile.h"
#include "tools/kifu.h"

namespace kifu {

namespace {

// Gives the English wording printed on `err` for each reading issue; runGo uses it both for
// skipped text and for refused moves.
const char* englishReason(go::RecordIssue issue) {
    using go::RecordIssue;
    switch (issue) {
        case RecordIssue::FileMissing: return "no such file";
        case RecordIssue::FileUnreadable: return "cannot be read";
        case RecordIssue::FileTooLarge: return "too large for a record";
        case RecordIssue::UnknownCharset: return "unknown charset, read as Shift-JIS";
        case RecordIssue::InvalidText: return "text not valid in its charset";
        case RecordIssue::NoGameTree: return "no record found";
        case RecordIssue::UnterminatedValue: return "file ends inside a value (truncated)";
        case RecordIssue::UnexpectedText: return "unexpected text skipped";
        case RecordIssue::ValueWithoutName: return "value without a property name skipped";
        case RecordIssue::NameWithoutValue: return "property without a value skipped";
        case RecordIssue::ExtraValues: return "move with several values, first used";
        case RecordIssue::VariationsSkipped: return "variations skipped, main line read";
        case RecordIssue::BadSize: return "board size not usable, 19 used";
        case RecordIssue::BadHandicap: return "handicap not usable";
        case RecordIssue::BadPoint: return "point off the board";
        case RecordIssue::MoveOnStone: return "the point holds a stone";
        case RecordIssue::MoveOnKoPoint: return "immediate ko recapture";
        case RecordIssue::SuicideMove: return "suicide";
        case RecordIssue::SetupWithoutLiberty: return "setup stones without liberty left off";
    }
    // Reached only for a value none of the cases name, since every listed case returns.
    return "problem";
}

}  // namespace

// Receives only the arguments after the subcommand, so argv[0] is FILE itself and exactly one
// argument is accepted.
int runGo(int argc, char** argv, std::ostream& out, std::ostream& err) {
    if (argc != 1) {
        err << "usage: kifu go FILE\n";
        return 2;
    }
    const std::string path = argv[0];
    go::Game game;
    // Problems are collected even when loading fails, so a missing file still gets its message
    // printed before the exit code 1 below.
    const go::FileLoadReport report = go::loadRecordFile(game, path);
    for (const go::RecordProblem& p : report.problems) {
        err << "kifu: " << path;
        // A line of 0 means the problem has no place in the text, as for a missing file, and the
        // colon part is left out: "kifu: a.sgf: no such file".
        if (p.line > 0) err << ':' << p.line;
        err << ": ";
        // A refused move: which one and why; it is skipped.
        if (p.move > 0)
            err << "move " << p.move << ' ' << p.detail << " refused: " << englishReason(p.issue);
        else
            err << englishReason(p.issue);
        // The detail goes in parentheses only for problems not tied to a move, because a move's
        // detail is already printed before "refused"; for a missing file it is left out, e.g.
        // "kifu: a.sgf:3: unexpected text skipped (xyz)".
        if (p.move == 0 && !p.detail.empty() && p.issue != go::RecordIssue::FileMissing) err << " (" << p.detail << ')';
        err << '\n';
    }
    // Skipped text and refused moves leave the exit code at 0; only a failed load returns 1.
    if (!report.loaded) return 1;

    for (const std::string& line : game.moves().viewLines()) out << line << '\n';
    const go::Board& board = game.board();
    // Coordinates are 1-based in both directions, so a 19-line board prints 19 rows of 19
    // characters, y running from the first row to the last.
    for (int y = 1; y <= board.lines(); ++y) {
        std::string row;
        for (int x = 1; x <= board.lines(); ++x) {
            const go::Colour c = board.stoneAt({x, y});
            row += c == go::Colour::Black ? 'X' : c == go::Colour::White ? 'O' : '.';
        }
        out << row << '\n';
    }
    // Black's prisoner count comes first, then White's, e.g. "captures 3 0".
    out << "captures " << board.captures(go::Colour::Black) << ' ' << board.captures(go::Colour::White) << '\n';
    return 0;
}

}  // namespace kifu
