#pragma once
// What the settings window shows and saves, without widgets: the entries of its
// lists and how settings values map onto them, the check of the board program
// path, and the save into the shared and member settings files and the phrase
// files, in the order the lobby has always written them.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lobby/roommodel.h"
#include "shared/settings/filestore.h"
#include "shared/settings/settings.h"

namespace lobby {

// --- The Go tab ---

// The komi list: 42 entries, entry i standing for (i - 20) / 2 points, from
// "逆コミ１０目" (-10) through "なし" (0) to "１０目半" (10.5).
inline constexpr int kKomiEntries = 42;
inline constexpr int kNoKomiEntry = 20;
const std::vector<std::string>& komiEntries();
// The entry of a komi setting: komi x 2 + 20, rounded, kept inside the list. A
// text that is not a number counts as 0.
int komiEntryFor(std::string_view komi);
// The setting of an entry: "0" for なし, else the points as a decimal number
// ("6.5", "-3.5", "-10").
std::string komiForEntry(int entry);

// The handicap list: "なし", "２子" .. "９子".
const std::vector<std::string>& handicapEntries();
// "なし" for 0 or 1 (and anything below), entry oki - 1 for 2 to 9; more than
// nine stones show "９子", the most the Go program places.
int handicapEntryFor(int oki);
// 0 for "なし", else the entry + 1.
int okiForEntry(int entry);

// The board size buttons 9路, 13路, 19路.
inline constexpr int kGobanSizes[3] = {9, 13, 19};
// The button of a board size; nothing for a size that has none (the buttons
// then stay as they were).
std::optional<int> gobanButtonFor(int goban);

// --- The Shogi tab ---

// The handicap table of the settings files: the handicap number is the index.
const std::vector<std::string>& handicapTable();  // 平手 .. 六枚落ち, eight names

// The Shogi handicap list as shown. It offers seven names of the table (not
// 飛香落ち); when the member's setting is 飛香落ち (4), that name is added in
// its table place, so the setting is shown as it is and kept unless the member
// picks another. A number outside the table shows the handicap the Shogi program
// plays for it (it keeps the number inside 0..7).
struct ShogiHandicapList {
    std::vector<std::string> names;
    std::vector<int> numbers;  // the table index of each entry
    int selected = 0;          // the entry of the member's setting
};
ShogiHandicapList shogiHandicapList(int teaiwari);

// --- Paths ---

// The board program path check of 更　新: the path, written the Windows way or
// not, names a file below the program folder (a leading separator means the
// program folder itself). This is the same resolution the lobby uses to start
// the program, so a path that passes is one that starts.
bool programPathAccepted(const std::filesystem::path& programFolder, std::string_view text);

// A file chosen in a browse dialog as the settings store it: relative to the
// program folder with "\" separators; a file outside the folder keeps its
// absolute path.
std::string storedPathFor(const std::filesystem::path& programFolder, const std::filesystem::path& chosen);

// --- Saving ---

// The values the controls hold when 更　新 is pressed.
struct SettingsEdits {
    std::string goPath;     // Edit3
    std::string shogiPath;  // Edit1
    int goban = 19;
    int oki = 0;
    std::string komi = "0";
    std::string goImgMoku, goImgBack;
    std::string nameBlack, nameWhite;
    int teaiwari = 0;
    std::string shogiImgMoku, shogiImgOki, shogiImgBack, shogiImgKoma01, shogiImgKoma02;
    int chatWindowColor = 0;
    std::array<int, 5> colors{};
    std::string beepString;
    std::string phraseText;  // the phrase tree written out (UTF-8)
};

// Where a save goes.
struct SaveTarget {
    std::filesystem::path programFolder;
    Room room = Room::Go;
    bool administrator = false;
    std::filesystem::path memberSettingsFile;  // empty when there is none
    std::string memberId;                      // as typed at login
};

enum class SaveStatus {
    Saved,
    WrongProgramPath,  // the current room's program path names no file: nothing saved
    WriteFailed,       // the values are in force, but some file could not be written
};

struct SaveResult {
    SaveStatus status = SaveStatus::Saved;
    std::vector<std::filesystem::path> failedFiles;
};

// 更　新: checks the current room's program path; then takes the edits into the
// lobby's values and writes, in this order: the shared settings file (both
// program paths, the Go and Shogi settings, and for the administrator the chat
// keys), the shared phrase file of the room (administrator only), the member
// settings file (chat keys, Go and Shogi settings), the member's phrase file of
// the room, from which the phrase buffer is loaded again. Each file is written
// atomically. The font keys come from `values` (the font dialog sets them at once).
SaveResult saveSettings(const SaveTarget& target, const SettingsEdits& edits, settings::ProgramSettings& values,
                        std::string& phraseBuffer);

settings::Room settingsRoom(Room room);

}  // namespace lobby
