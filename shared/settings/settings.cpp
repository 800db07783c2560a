/*
 * Maps the settings structs to and from INI sections and keys, derives the settings, phrase and
 * name-cache paths, and resolves stored program paths below the program folder. Every start value
 * comes from layering: a program's defaults first, then readInto overlays each key the file holds,
 * passing the held value as fallback, so a later file overrides an earlier one key by key. The
 * lobby calls ApplySettingsFile at room selection. A board program calls loadBoardSettings at
 * start and saveBoardWindowState at exit; both use the same settingsPath, which is the member file
 * when one was in force. The name-cache helpers each load and save the whole cache file per call.
 */
#include "shared/settings/settings.h"

#include <unistd.h>

#include <vector>

namespace settings {

namespace fs = std::filesystem;

namespace {

constexpr const char* kServer = "server";
constexpr const char* kIgo = "igogame";
constexpr const char* kShougi = "shougigame";
constexpr const char* kChat = "chat";
constexpr const char* kWind = "wind";
constexpr const char* kUse = "USE";
// Same order as ChatSettings::colors; readInto and writeChat walk both with one index, so index 2
// is always color03.
constexpr const char* kColorKeys[5] = {"color01", "color02", "color03", "color04", "color05"};
// Order matches the field arrays in readPanels and writeMenuAndPanels: white left, white top,
// black left, black top.
constexpr const char* kPanelKeys[4] = {"WPanelLeft", "WPanelTop", "BPanelLeft", "BPanelTop"};

// The held value is the fallback, so a missing key leaves `v` as it was; this is what lets
// defaults, shared file and member file layer.
void readText(const IniFile& ini, const char* section, const char* key, std::string& v) {
    v = ini.readString(section, key, v);
}

void readInt(const IniFile& ini, const char* section, const char* key, int& v) {
    v = ini.readInt(section, key, v);
}

// No zero padding, unlike the colour keys: index 3 gives "menuchk3".
std::string menuKey(std::size_t i) { return "menuchk" + std::to_string(i); }

template <std::size_t N>
void readMenu(const IniFile& ini, const char* section, std::array<bool, N>& checks,
              const std::array<bool, N>& design) {
    // The fallback is the design state, not the value held, so a file without these keys resets
    // the marks rather than keeping earlier ones.
    for (std::size_t i = 0; i < N; ++i) checks[i] = ini.readBool(section, menuKey(i), design[i]);
}

void readPanels(const IniFile& ini, const char* section, PanelPositions& p) {
    std::optional<int>* fields[4] = {&p.whiteLeft, &p.whiteTop, &p.blackLeft, &p.blackTop};
    for (int i = 0; i < 4; ++i) {
        // Absent, or not a number: the program computes the position itself.
        // A number reads the same whatever the fallback.
        int a = ini.readInt(section, kPanelKeys[i], 0);
        // For example, WPanelLeft=120 reads 120 both times and is kept; an absent key reads 0 then
        // 1, so the field becomes empty.
        int b = ini.readInt(section, kPanelKeys[i], 1);
        *fields[i] = a == b ? std::optional<int>(a) : std::nullopt;
    }
}

template <std::size_t N>
void writeMenuAndPanels(IniFile& ini, const char* section, const std::array<bool, N>& checks,
                        const PanelPositions& p) {
    const std::optional<int>* fields[4] = {&p.whiteLeft, &p.whiteTop, &p.blackLeft, &p.blackTop};
    for (int i = 0; i < 4; ++i) {
        // An unknown position writes nothing, so that key keeps whatever the loaded file already
        // held.
        if (*fields[i]) ini.writeInt(section, kPanelKeys[i], **fields[i]);
    }
    for (std::size_t i = 0; i < N; ++i) ini.writeBool(section, menuKey(i), checks[i]);
}

// Design state of the Go 表示 menu (marks 3 to 5 on): the default of menuChecks and readMenu's
// fallback.
constexpr std::array<bool, 6> kGoMenuDesign = {false, false, false, true, true, true};
// The Shogi board shows its file and rank labels until the user turns them off.
constexpr std::array<bool, 5> kShogiMenuDesign = {false, false, true, true, true};

// Rejects IDs that would leave the folder once joined: "../x" fails on '/'; only the whole ID "."
// or ".." is refused, so "a..b" passes.
bool safeIdForFileName(std::string_view id) {
    if (id.empty() || id == "." || id == "..") return false;
    for (char c : id) {
        if (c == '/' || c == '\\' || c == '\0') return false;
    }
    return true;
}

// When equivalent fails, for example because one path does not exist, lexically normalised paths
// are compared, so "dir/./suiban.ini" still matches "dir/suiban.ini".
bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    bool same = fs::equivalent(a, b, ec);
    if (!ec) return same;
    return a.lexically_normal() == b.lexically_normal();
}

// Case-insensitive test of the last four characters: "GO.EXE" passes, "exe" is too short.
bool endsWithExe(std::string_view name) {
    if (name.size() < 4) return false;
    std::string_view ext = name.substr(name.size() - 4);
    return ext[0] == '.' && (ext[1] == 'e' || ext[1] == 'E') && (ext[2] == 'x' || ext[2] == 'X') &&
           (ext[3] == 'e' || ext[3] == 'E');
}

}  // namespace

// Same for every program: both images keep their leading backslash.
IgoGameSettings IgoGameSettings::defaults(Program) {
    IgoGameSettings s;
    s.path = "TokiGo.exe";
    s.imgMoku = "\\Img\\moku.jpg";
    s.imgBack = "\\Img\\tatami.jpg";
    s.menuChecks = kGoMenuDesign;
    return s;
}

ShougiGameSettings ShougiGameSettings::defaults(Program program) {
    ShougiGameSettings s;
    s.path = "darido.exe";
    // The Shogi program stores its pictures without the leading separator.
    const char* lead = program == Program::Shogi ? "" : "\\";
    s.imgMoku = std::string(lead) + "Img\\moku.jpg";
    s.imgOki = std::string(lead) + "Img\\bandai.jpg";
    s.imgBack = std::string(lead) + "Img\\tatami.jpg";
    s.imgKoma01 = std::string(lead) + "Img\\k2001.bmp";
    s.imgKoma02 = std::string(lead) + "Img\\k2002.bmp";
    // Only the lobby names the players; the board programs start with empty names unless a file
    // supplies them.
    if (program == Program::Lobby) {
        s.nameBlack = "黒";
        s.nameWhite = "白";
    }
    s.menuChecks = kShogiMenuDesign;
    return s;
}

ChatSettings ChatSettings::defaults(Program program) {
    ChatSettings s;
    // The lobby's font and colours differ from the board programs', whose five chat colours all
    // default to 0.
    if (program == Program::Lobby) {
        s.fontName = "ＭＳ Ｐゴシック";
        s.chatWindowColor = 15269631;
        s.colors = {1802574, 16738408, 4227327, 6381872, 10289403};
    } else {
        s.fontName = "ＭＳ ゴシック";
        s.chatWindowColor = 16777215;
        s.colors = {0, 0, 0, 0, 0};
    }
    return s;
}

// Server, wind and use keep their member initialisers; only the game and chat parts depend on the
// program.
ProgramSettings ProgramSettings::defaults(Program program) {
    ProgramSettings s;
    s.igo = IgoGameSettings::defaults(program);
    s.shougi = ShougiGameSettings::defaults(program);
    s.chat = ChatSettings::defaults(program);
    return s;
}

void readInto(const IniFile& ini, ServerSettings& s) {
    readText(ini, kServer, "login", s.login);
    readText(ini, kServer, "igo1", s.igo1);
    readText(ini, kServer, "igo2", s.igo2);
    readText(ini, kServer, "igo3", s.igo3);
    readText(ini, kServer, "darido1", s.darido1);
    readText(ini, kServer, "darido2", s.darido2);
    readText(ini, kServer, "darido3", s.darido3);
    readText(ini, kServer, "help", s.help);
    readText(ini, kServer, "mail", s.mail);
}

void readInto(const IniFile& ini, ChatSettings& s, Program program) {
    readText(ini, kChat, "FontName", s.fontName);
    readInt(ini, kChat, "FontSize", s.fontSize);
    readInt(ini, kChat, "FontStyle", s.fontStyle);
    readInt(ini, kChat, "chatwindowcolor", s.chatWindowColor);
    for (int i = 0; i < 5; ++i) readInt(ini, kChat, kColorKeys[i], s.colors[static_cast<std::size_t>(i)]);
    // Board programs never read beepstring, so theirs stays at its default.
    if (program == Program::Lobby) readText(ini, kChat, "beepstring", s.beepString);
}

void readInto(const IniFile& ini, WindSettings& s) {
    s.windowMax = ini.readBool(kWind, "windowmax", s.windowMax);
}

void readInto(const IniFile& ini, UseSettings& s) { readText(ini, kUse, "ID", s.id); }

void readInto(const IniFile& ini, IgoGameSettings& s, Program program) {
    // Board programs keep the default "TokiGo.exe" whatever the file says.
    if (program == Program::Lobby) readText(ini, kIgo, "path", s.path);
    readInt(ini, kIgo, "goban", s.goban);
    readInt(ini, kIgo, "oki", s.oki);
    readText(ini, kIgo, "komi", s.komi);
    readText(ini, kIgo, "img_moku", s.imgMoku);
    readText(ini, kIgo, "img_back", s.imgBack);
}

void readInto(const IniFile& ini, ShougiGameSettings& s, Program program) {
    if (program == Program::Lobby) readText(ini, kShougi, "path", s.path);
    readText(ini, kShougi, "img_moku", s.imgMoku);
    readText(ini, kShougi, "img_oki", s.imgOki);
    readText(ini, kShougi, "img_back", s.imgBack);
    readText(ini, kShougi, "img_koma01", s.imgKoma01);
    readText(ini, kShougi, "img_koma02", s.imgKoma02);
    readText(ini, kShougi, "name_Black", s.nameBlack);
    readText(ini, kShougi, "name_White", s.nameWhite);
    readInt(ini, kShougi, "teaiwari", s.teaiwari);
}

void readWindowState(const IniFile& ini, IgoGameSettings& s) {
    readMenu(ini, kIgo, s.menuChecks, kGoMenuDesign);
    readPanels(ini, kIgo, s.panels);
}

void readWindowState(const IniFile& ini, ShougiGameSettings& s) {
    readMenu(ini, kShougi, s.menuChecks, kShogiMenuDesign);
    readPanels(ini, kShougi, s.panels);
}

ProgramSettings read(const IniFile& ini, Program program) {
    // Defaults first, so any key absent from `ini` keeps the program's start value.
    ProgramSettings s = ProgramSettings::defaults(program);
    if (program == Program::Lobby) readInto(ini, s.server);
    readInto(ini, s.igo, program);
    readInto(ini, s.shougi, program);
    readInto(ini, s.chat, program);
    readInto(ini, s.wind);
    readInto(ini, s.use);
    // Only the board program of that game reads its window state; the other game's marks and
    // panels stay at design defaults.
    if (program == Program::Go) readWindowState(ini, s.igo);
    if (program == Program::Shogi) readWindowState(ini, s.shougi);
    return s;
}

// The path key is written separately by writeProgramPaths, to the shared file only.
void writeGame(IniFile& ini, const IgoGameSettings& s) {
    ini.writeInt(kIgo, "goban", s.goban);
    ini.writeInt(kIgo, "oki", s.oki);
    ini.writeString(kIgo, "komi", s.komi);
    ini.writeString(kIgo, "img_moku", s.imgMoku);
    ini.writeString(kIgo, "img_back", s.imgBack);
}

void writeGame(IniFile& ini, const ShougiGameSettings& s) {
    ini.writeString(kShougi, "name_Black", s.nameBlack);
    ini.writeString(kShougi, "name_White", s.nameWhite);
    ini.writeInt(kShougi, "teaiwari", s.teaiwari);
    ini.writeString(kShougi, "img_moku", s.imgMoku);
    ini.writeString(kShougi, "img_oki", s.imgOki);
    ini.writeString(kShougi, "img_back", s.imgBack);
    ini.writeString(kShougi, "img_koma01", s.imgKoma01);
    ini.writeString(kShougi, "img_koma02", s.imgKoma02);
}

void writeProgramPaths(IniFile& ini, const IgoGameSettings& igo, const ShougiGameSettings& shougi) {
    ini.writeString(kIgo, "path", igo.path);
    ini.writeString(kShougi, "path", shougi.path);
}

void writeChat(IniFile& ini, const ChatSettings& s) {
    for (int i = 0; i < 5; ++i) ini.writeInt(kChat, kColorKeys[i], s.colors[static_cast<std::size_t>(i)]);
    ini.writeInt(kChat, "chatwindowcolor", s.chatWindowColor);
    ini.writeString(kChat, "FontName", s.fontName);
    ini.writeInt(kChat, "FontSize", s.fontSize);
    ini.writeInt(kChat, "FontStyle", s.fontStyle);
    // Written for every program, although only the lobby reads it back.
    ini.writeString(kChat, "beepstring", s.beepString);
}

void writeWindowState(IniFile& ini, const IgoGameSettings& s) {
    writeMenuAndPanels(ini, kIgo, s.menuChecks, s.panels);
}

void writeWindowState(IniFile& ini, const ShougiGameSettings& s) {
    writeMenuAndPanels(ini, kShougi, s.menuChecks, s.panels);
}

void writeUseId(IniFile& ini, std::string_view id) { ini.writeString(kUse, "ID", id); }

fs::path sharedSettingsPath(const fs::path& programFolder) { return programFolder / kSharedFileName; }

std::optional<fs::path> memberSettingsPath(const fs::path& programFolder, std::string_view id) {
    // The ID is not trimmed: " abc" gives " abc.ini".
    if (!safeIdForFileName(id)) return std::nullopt;
    return programFolder / (std::string(id) + ".ini");
}

fs::path sharedPhrasePath(const fs::path& programFolder, Room room) {
    return programFolder / (room == Room::Go ? "igoteikei.txt" : "shougiteikei.txt");
}

std::optional<fs::path> memberPhrasePath(const fs::path& programFolder, std::string_view id, Room room) {
    // An empty ID still names a file ("TEIIGO.txt"), but never one elsewhere.
    if (!id.empty() && !safeIdForFileName(id)) return std::nullopt;
    // For example ID "abc" in the Shogi room gives "TEIabcDARIDO.txt".
    return programFolder / ("TEI" + std::string(id) + (room == Room::Go ? "IGO.txt" : "DARIDO.txt"));
}

// Only ASCII spaces are stripped; tabs and other blanks stay.
std::string trimId(std::string_view id) {
    while (!id.empty() && id.front() == ' ') id.remove_prefix(1);
    while (!id.empty() && id.back() == ' ') id.remove_suffix(1);
    return std::string(id);
}

std::optional<ServerAddress> splitServerAddress(std::string_view text) {
    // Splits at the first colon: "host:8080:x" gives host "host" and port "8080:x"; "host:" gives
    // an empty port.
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    ServerAddress a;
    a.host = std::string(text.substr(0, colon));
    a.port = std::string(text.substr(colon + 1, 255));
    return a;
}

ResolvedPath resolveProgramPath(const fs::path& programFolder, std::string_view stored) {
    ResolvedPath out;
    // "C:..." names another drive, which has no place on this machine.
    if (stored.size() >= 2 && stored[1] == ':' &&
        ((stored[0] >= 'A' && stored[0] <= 'Z') || (stored[0] >= 'a' && stored[0] <= 'z'))) {
        out.status = PathStatus::Outside;
        return out;
    }
    std::vector<std::string> parts;
    std::size_t i = 0;
    // `<=` lets the text after the last separator (or the whole text when there is none) be
    // handled; `i = j + 1` then steps past the end and stops the loop. "\Img\..\go.exe" skips "",
    // pushes "Img", pops it for "..", then pushes "go.exe".
    while (i <= stored.size()) {
        std::size_t j = stored.find_first_of("\\/", i);
        if (j == std::string_view::npos) j = stored.size();
        std::string_view part = stored.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // Nothing left to pop means climbing above the folder: "..\x" and "a\..\..\x" are both
            // Outside.
            if (parts.empty()) {
                out.status = PathStatus::Outside;
                return out;
            }
            parts.pop_back();
            continue;
        }
        parts.emplace_back(part);
    }
    // "", "\" and ".\." all reduce to no parts.
    if (parts.empty()) {
        out.status = PathStatus::Empty;
        return out;
    }
    fs::path p = programFolder;
    for (const auto& part : parts) p /= part;
    std::error_code ec;
    // Only when the ".exe" file is absent and the bare name exists: "TokiGo.exe" missing, "TokiGo"
    // present gives "TokiGo". If neither exists the ".exe" path is still returned as Ok; an error
    // from exists counts as absent.
    if (endsWithExe(parts.back()) && !fs::exists(p, ec)) {
        fs::path bare = p;
        bare.replace_extension();
        if (fs::exists(bare, ec)) p = bare;
    }
    out.path = std::move(p);
    out.status = PathStatus::Ok;
    return out;
}

ApplyResult ApplySettingsFile(const fs::path& file, Room room, const fs::path& programFolder,
                              std::string_view memberId, ProgramSettings& current,
                              std::string& phraseBuffer) {
    ApplyResult result;
    std::error_code ec;
    // A missing or non-regular file leaves `current` and `phraseBuffer` untouched and `applied`
    // false.
    if (!fs::is_regular_file(file, ec)) return result;
    IniFile ini = IniFile::load(file);
    result.applied = true;

    readInto(ini, current.wind);
    // Read as the lobby so beepstring is included; the game reads below pass Go and Shogi, which
    // is what skips their path keys.
    readInto(ini, current.chat, Program::Lobby);
    // The game keys only: paths and server addresses are read at start.
    readInto(ini, current.igo, Program::Go);
    readInto(ini, current.shougi, Program::Shogi);

    // The shared file gets shared phrases or an emptied buffer; any other file only replaces the
    // buffer when the member phrase file loads, otherwise phrases stay Unchanged, as they also do
    // for an unsafe ID.
    if (sameFile(file, sharedSettingsPath(programFolder))) {
        PhraseFileText t = loadPhraseText(sharedPhrasePath(programFolder, room));
        if (t.status == ReadStatus::Ok) {
            phraseBuffer = std::move(t.text);
            result.phrases = PhraseSource::SharedFile;
        } else {
            phraseBuffer.clear();
            result.phrases = PhraseSource::SharedMissing;
        }
    } else if (auto p = memberPhrasePath(programFolder, trimId(memberId), room)) {
        PhraseFileText t = loadPhraseText(*p);
        if (t.status == ReadStatus::Ok) {
            phraseBuffer = std::move(t.text);
            result.phrases = PhraseSource::MemberFile;
        }
    }
    return result;
}

BoardSettings loadBoardSettings(const fs::path& programFolder, Program program) {
    BoardSettings b;
    b.settingsPath = sharedSettingsPath(programFolder);
    // read already applied the shared file's window state for this program's game.
    IniFile shared = IniFile::load(b.settingsPath);
    b.values = read(shared, program);
    Room room = program == Program::Shogi ? Room::Shogi : Room::Go;

    std::optional<fs::path> memberPath;
    std::error_code ec;
    if (!b.values.use.id.empty()) {
        memberPath = memberSettingsPath(programFolder, b.values.use.id);
        // An unsafe ID or a path that is not a regular file leaves the shared file in force.
        if (memberPath && !fs::is_regular_file(*memberPath, ec)) memberPath.reset();
    }
    if (memberPath) {
        IniFile member = IniFile::load(*memberPath);
        // Each key falls back to the value just read from the shared file; only this program's
        // game section is read again.
        readInto(member, b.values.chat, program);
        if (program == Program::Go) {
            readInto(member, b.values.igo, program);
            // The marks fall back to the design state, so when the member file is in force the
            // shared file's marks and panels are replaced.
            readWindowState(member, b.values.igo);
        } else {
            readInto(member, b.values.shougi, program);
            readWindowState(member, b.values.shougi);
        }
        // From here on saveBoardWindowState writes to the member file.
        b.settingsPath = *memberPath;
        b.memberFileInForce = true;
    }

    fs::path sharedPhrases = sharedPhrasePath(programFolder, room);
    PhraseFileText t = loadPhraseText(sharedPhrases);
    // On failure phraseText and phrasePath stay empty.
    if (t.status == ReadStatus::Ok) {
        b.phraseText = std::move(t.text);
        b.phrasePath = sharedPhrases;
    }
    if (memberPath) {
        // Uses the untrimmed ID; a member phrase file that fails to load leaves the shared text
        // and path in place.
        if (auto p = memberPhrasePath(programFolder, b.values.use.id, room)) {
            PhraseFileText m = loadPhraseText(*p);
            if (m.status == ReadStatus::Ok) {
                b.phraseText = std::move(m.text);
                b.phrasePath = *p;
            }
        }
    }
    return b;
}

ExitSave saveBoardWindowState(const BoardSettings& board, Program program) {
    // Checked up front; save can still report ReadOnly below.
    if (isReadOnly(board.settingsPath)) return ExitSave::ReadOnly;
    // Reloaded from disk, so only the window-state keys change and every other key is written back
    // as the file now holds it.
    IniFile ini = IniFile::load(board.settingsPath);
    if (program == Program::Shogi) {
        writeWindowState(ini, board.values.shougi);
    } else {
        writeWindowState(ini, board.values.igo);
    }
    switch (ini.save(board.settingsPath)) {
        case WriteStatus::Ok: return ExitSave::Saved;
        case WriteStatus::ReadOnly: return ExitSave::ReadOnly;
        case WriteStatus::WriteError: break;
    }
    // WriteError, and any status not listed above, ends as Failed.
    return ExitSave::Failed;
}

fs::path nameCachePath(const fs::path& tempFolder) {
    // One folder per effective user: uid 1000 gives tempFolder/suiban-1000/gotemp.ini. The folder
    // is not created here.
    return tempFolder / ("suiban-" + std::to_string(::geteuid())) / kNameCacheFileName;
}

fs::path nameCachePath() {
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    // Falls back to "/tmp" when no temporary folder can be determined.
    if (ec) tmp = "/tmp";
    return nameCachePath(tmp);
}

bool setCachedName(const fs::path& cache, long long memberNumber, std::string_view name) {
    IniFile ini = IniFile::load(cache);
    // Load, change, save keeps other members' entries; the same number again overwrites its name.
    ini.writeString("person", std::to_string(memberNumber), name);
    return ini.save(cache) == WriteStatus::Ok;
}

std::optional<std::string> cachedName(const fs::path& cache, long long memberNumber) {
    // Reads the whole file on each call; no cache file gives nothing.
    return IniFile::load(cache).value("person", std::to_string(memberNumber));
}

void removeNameCache(const fs::path& cache) {
    std::error_code ec;
    // Errors are ignored, and a missing file is simply left missing.
    fs::remove(cache, ec);
}

}  // namespace settings
