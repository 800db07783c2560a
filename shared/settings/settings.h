#pragma once
// The settings of the three programs: the shared file "suiban.ini" in the
// program folder, the member settings file (login ID + ".ini") that overrides it
// key by key, the member-name cache "gotemp.ini", and the paths derived from them.
// Every value has a default, so a missing file or key never stops a program;
// the lobby's defaults differ from the board programs' for a few keys.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shared/settings/inifile.h"
#include "shared/settings/phrases.h"

namespace settings {

enum class Program { Lobby, Go, Shogi };

// Room codes of the protocol; they also pick the game of a room.
enum class Room { Go = 8, Shogi = 9 };

inline constexpr const char* kSharedFileName = "suiban.ini";
inline constexpr const char* kNameCacheFileName = "gotemp.ini";

// [server]: read by the lobby from the shared file only, never written.
struct ServerSettings {
    std::string login, igo1, igo2, igo3, darido1, darido2, darido3, help, mail;
};

// Floating player panel positions; absent until a program has stored them, in
// which case the program computes them from its window.
struct PanelPositions {
    std::optional<int> whiteLeft, whiteTop, blackLeft, blackTop;
};

// [igogame].
struct IgoGameSettings {
    std::string path;  // the Go program's file (lobby); see resolveProgramPath
    int goban = 19;
    int oki = 0;
    std::string komi = "0";
    std::string imgMoku;
    std::string imgBack;
    std::array<bool, 6> menuChecks{};  // menuchk0..5 of the Go window's 表示 menu
    PanelPositions panels;

    static IgoGameSettings defaults(Program program);
};

// [shougigame].
struct ShougiGameSettings {
    std::string path;  // the Shogi program's file (lobby)
    std::string imgMoku, imgOki, imgBack, imgKoma01, imgKoma02;
    std::string nameBlack, nameWhite;
    int teaiwari = 0;
    std::array<bool, 5> menuChecks{};  // menuchk0..4 of the Shogi window's 表示 menu
    PanelPositions panels;

    static ShougiGameSettings defaults(Program program);
};

// [chat]. Colours in the Windows layout: red in the low byte, then green, blue.
struct ChatSettings {
    std::string fontName;
    int fontSize = 9;
    int fontStyle = 0;  // 1 bold, 2 italic, 4 underline, 8 strike-out
    int chatWindowColor = 0;
    std::array<int, 5> colors{};  // color01..color05: text, time, name, private, system
    std::string beepString;       // the lobby's chat alert text; board programs ignore it

    static ChatSettings defaults(Program program);
};

// [wind].
struct WindSettings {
    bool windowMax = true;
};

// [USE].
struct UseSettings {
    std::string id;
};

// Everything one program holds in its program-wide values.
struct ProgramSettings {
    ServerSettings server;
    IgoGameSettings igo;
    ShougiGameSettings shougi;
    ChatSettings chat;
    WindSettings wind;
    UseSettings use;

    static ProgramSettings defaults(Program program);
};

// --- Readers. Each key missing from the file keeps the value already held,
// so reading into defaults gives a program's start values and reading into
// current values applies an overriding file. ---

void readInto(const IniFile& ini, ServerSettings& s);
void readInto(const IniFile& ini, ChatSettings& s, Program program);
void readInto(const IniFile& ini, WindSettings& s);
void readInto(const IniFile& ini, UseSettings& s);
// goban, oki, komi, img_moku, img_back (and path for the lobby).
void readInto(const IniFile& ini, IgoGameSettings& s, Program program);
// Images, names, teaiwari (and path for the lobby).
void readInto(const IniFile& ini, ShougiGameSettings& s, Program program);
// Menu check marks and panel positions of a board program's window, each with
// the design state as its default (not the value held).
void readWindowState(const IniFile& ini, IgoGameSettings& s);
void readWindowState(const IniFile& ini, ShougiGameSettings& s);

// A program's start values from one file: every key the program reads.
ProgramSettings read(const IniFile& ini, Program program);

// --- Writers ---

// goban, oki, komi, img_moku, img_back.
void writeGame(IniFile& ini, const IgoGameSettings& s);
// img_*, name_Black, name_White, teaiwari.
void writeGame(IniFile& ini, const ShougiGameSettings& s);
// [igogame] path and [shougigame] path (the shared file only).
void writeProgramPaths(IniFile& ini, const IgoGameSettings& igo, const ShougiGameSettings& shougi);
// FontName, FontSize, FontStyle, chatwindowcolor, color01..05, beepstring.
void writeChat(IniFile& ini, const ChatSettings& s);
// Menu check marks and the panel positions that are known.
void writeWindowState(IniFile& ini, const IgoGameSettings& s);
void writeWindowState(IniFile& ini, const ShougiGameSettings& s);
void writeUseId(IniFile& ini, std::string_view id);

// --- Files and paths ---

std::filesystem::path sharedSettingsPath(const std::filesystem::path& programFolder);

// program folder + ID + ".ini", the ID as typed (surrounding spaces kept).
// Nothing for an empty ID, or one that would name a file outside the program
// folder (contains "/", "\", NUL, or is "." or "..").
std::optional<std::filesystem::path> memberSettingsPath(const std::filesystem::path& programFolder,
                                                        std::string_view id);

// The shared phrase file of a room's game: "igoteikei.txt" / "shougiteikei.txt".
std::filesystem::path sharedPhrasePath(const std::filesystem::path& programFolder, Room room);

// "TEI" + ID + "IGO.txt" / "DARIDO.txt", the ID used as given (the lobby trims
// it first, see trimId; the board programs do not). Nothing for an unsafe ID.
std::optional<std::filesystem::path> memberPhrasePath(const std::filesystem::path& programFolder,
                                                      std::string_view id, Room room);

// The ID without surrounding spaces, as the lobby uses it for phrase file names.
std::string trimId(std::string_view id);

struct ServerAddress {
    std::string host;
    std::string port;
};

// Text before the first ":" is the host, the rest (at most 255 characters) the
// port; a text without ":" gives no address.
std::optional<ServerAddress> splitServerAddress(std::string_view text);

enum class PathStatus {
    Ok,
    Empty,    // nothing stored
    Outside,  // the stored path leaves the program folder ("..\..\etc"), or names another drive
};

struct ResolvedPath {
    std::filesystem::path path;  // empty unless Ok
    PathStatus status = PathStatus::Empty;
};

// A path stored the Windows way, made a file of this machine below the program
// folder: "\" and "/" separate, a leading separator means the program folder
// itself, "." and ".." are resolved without leaving the folder, and a last part
// ending in ".exe" names the file without it when only that one exists.
ResolvedPath resolveProgramPath(const std::filesystem::path& programFolder, std::string_view stored);

// --- The lobby ---

// Where the canned phrases of ApplySettingsFile came from.
enum class PhraseSource {
    Unchanged,      // the member's phrase file does not exist: the buffer stays
    SharedFile,     // loaded from the room's shared phrase file
    SharedMissing,  // the room's shared phrase file is missing: the buffer is emptied
    MemberFile,     // loaded from the member's phrase file
};

struct ApplyResult {
    bool applied = false;  // false when the settings file does not exist
    PhraseSource phrases = PhraseSource::Unchanged;
};

// Applies a settings file at room selection: when `file` exists, reads [wind]
// windowmax, the [chat] keys, the game keys of [igogame] and [shougigame], each
// with the value held in `current` as default, and reloads the phrase buffer
// (UTF-8 text): from the room's shared phrase file when `file` is the shared
// settings file, else from the member's phrase file ("TEI" + trimmed `memberId`
// + "IGO.txt"/"DARIDO.txt") when that exists.
ApplyResult ApplySettingsFile(const std::filesystem::path& file, Room room,
                              const std::filesystem::path& programFolder, std::string_view memberId,
                              ProgramSettings& current, std::string& phraseBuffer);

// --- The board programs ---

struct BoardSettings {
    ProgramSettings values;
    std::filesystem::path settingsPath;  // the effective file: every later read and write
    bool memberFileInForce = false;
    std::string phraseText;  // UTF-8 text of the phrase file loaded, or empty
    std::filesystem::path phrasePath;  // the phrase file loaded, or empty
};

// A board program's start: the shared file, then, when [USE] ID names an
// existing member settings file, the chat and game keys again from that file
// (each with the value just read as default), which then becomes the effective
// file; the menu marks and panel positions from the effective file; the phrase
// text from the game's shared phrase file, replaced by the member's phrase file
// when the member settings file and that file exist. `program` is Go or Shogi.
BoardSettings loadBoardSettings(const std::filesystem::path& programFolder, Program program);

enum class ExitSave { Saved, ReadOnly, Failed };

// Writes the menu marks and panel positions to the effective file at exit,
// unless that file is read-only.
ExitSave saveBoardWindowState(const BoardSettings& board, Program program);

// --- The member-name cache "gotemp.ini", section [person] ---

// The cache holds who was in the room: it lives in a folder of this user only
// inside the temporary folder ("suiban-" + user id), not in the shared folder itself.
std::filesystem::path nameCachePath(const std::filesystem::path& tempFolder);
std::filesystem::path nameCachePath();  // in the system's temporary folder
bool setCachedName(const std::filesystem::path& cache, long long memberNumber, std::string_view name);
// The name stored for the number, or nothing.
std::optional<std::string> cachedName(const std::filesystem::path& cache, long long memberNumber);
void removeNameCache(const std::filesystem::path& cache);

}  // namespace settings
