#pragma once
// Go record files: the file the save command writes, loading a file (our own
// records, records of other programs, plain point lists), the file name offered
// when saving, and the status file written after a save. Files are read in the
// charset they declare or show (see charset.h); the files we write are UTF-8
// and say so with CA[UTF-8]. Everything inside is UTF-8.
#include <ctime>
#include <string>
#include <string_view>

#include "go/engine/game.h"
#include "go/engine/recordproblem.h"
#include "go/engine/sgf.h"

namespace go {

// Records larger than this are not read.
constexpr std::size_t kMaxRecordFileBytes = 4 * 1024 * 1024;

// The record file text (UTF-8) the save command writes from the move list:
// "(;", CA[UTF-8] and the header (RE once the game is counted), one AB per
// handicap stone, one node per move (and the setup a record made after it),
// ";)".
std::string recordFileText(const Game& game);

// The colour the PL property of a saved file names: B when the kept colour is
// Black without handicap or White with one, else W.
char savedPlayerLetter(const Game& game);

struct FileLoadReport {
    bool loaded = false;     // false only when nothing could be read
    bool plainList = false;  // the file was a plain list of points
    RecordProblems problems;
};

// Loads record bytes into the game: a text without ";" is a plain list of
// points; anything else is read as a record (main line only) and an end phase
// it left running is entered again.
FileLoadReport loadRecordBytes(Game& game, std::string_view bytes);
// Reads the file and loads it as above; a missing or unreadable file changes nothing.
FileLoadReport loadRecordFile(Game& game, const std::string& path);

// 復帰: loads the file again and shows the position before the first move that
// cut the move list (the branch point), then forgets the branch point.
FileLoadReport returnToBranch(Game& game, const std::string& path);

// Writes the record file (UTF-8), atomically. On failure says why.
bool saveRecordFile(const Game& game, const std::string& path, std::string* error = nullptr);

// "yydm_hhmm.sgf": two-digit year, day and month without leading zero, hour
// and minute with two digits. 7 March 2005 09:05 gives "0573_0905.sgf".
std::string offeredFileName(const std::tm& when);

// What the status file records.
struct StatusInfo {
    bool boardShown = true;
    int left = 0, top = 0, right = 0, bottom = 0;  // the board area
    LocalSide localSide = LocalSide::None;
    bool chatShown = false;
};

// The four lines of "状態.txt" (UTF-8, CR LF).
std::string statusFileText(const StatusInfo& info);
// Writes "状態.txt" in `folder` as Shift-JIS, atomically.
bool writeStatusFile(const std::string& folder, const StatusInfo& info, std::string* error = nullptr);

inline constexpr const char* kStatusFileName = "状態.txt";

}  // namespace go
