/*
 * Turns settings values into the entries the settings window lists and back, and saves the
 * window's edits. The komi and handicap label lists are built once, on first use, and the entry
 * mappings index into them by the same offsets. `storedPathFor` and `programPathAccepted` deal
 * with board program paths. `saveSettings` first checks the current room's path and returns at
 * once if it fails. Otherwise it copies the edits into `values` and writes the shared file, the
 * shared phrases (administrator only), the member file and the member phrases, noting each file
 * that fails and going on with the rest.
 */
#include "lobby/settingsmodel.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "shared/settings/inifile.h"
#include "shared/settings/phrases.h"

namespace lobby {

namespace fs = std::filesystem;

namespace {

// Expects n >= 0 and swaps each decimal digit for its full-width form, e.g. 10 gives "１０".
std::string fullWidth(int n) {
    static const char* const kDigits[10] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
    std::string digits = std::to_string(n);
    std::string out;
    for (char c : digits) out += kDigits[c - '0'];
    return out;
}

// "半目", "６目", "６目半" for half-points from 1 up.
std::string amountText(int halfPoints) {
    // For example, 13 half-points gives whole 6 with a half, so "６目半"; 1 gives whole 0, so "半目".
    int whole = halfPoints / 2;
    bool half = halfPoints % 2 != 0;
    if (whole == 0) return "半目";
    return fullWidth(whole) + (half ? "目半" : "目");
}

std::vector<std::string> buildKomiEntries() {
    std::vector<std::string> out;
    // i runs from 0 to 41, so halfPoints runs from -20 to 21: from "逆コミ１０目" through "なし" at i 20
    // to "１０目半".
    for (int i = 0; i < kKomiEntries; ++i) {
        int halfPoints = i - kNoKomiEntry;
        if (halfPoints == 0) {
            out.emplace_back("なし");
        } else if (halfPoints < 0) {
            // Single-digit amounts line up under the two-digit one.
            int whole = -halfPoints / 2;
            // For example, i 0 gives -20, whole 10, no padding: "逆コミ１０目"; i 1 gives -19, whole 9,
            // so two spaces and "９目半".
            out.push_back(std::string("逆コミ") + (whole < 10 ? "  " : "") + amountText(-halfPoints));
        } else {
            out.push_back(amountText(halfPoints));
        }
    }
    return out;
}

// Uses the real path where it can be resolved and the lexical form if resolving fails. A trailing
// separator (an empty filename) is dropped, so that the folder compares as whole components in
// lexically_relative; a root is kept as it is.
fs::path normalFolder(const fs::path& folder) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(folder, ec);
    if (ec) p = folder.lexically_normal();
    if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
    return p;
}

}  // namespace

const std::vector<std::string>& komiEntries() {
    static const std::vector<std::string> entries = buildKomiEntries();
    return entries;
}

int komiEntryFor(std::string_view komi) {
    // Surrounding spaces aside, the text is a plain decimal number such as
    // "6.5" or "-3.5"; anything else counts as no komi.
    while (!komi.empty() && komi.front() == ' ') komi.remove_prefix(1);
    while (!komi.empty() && komi.back() == ' ') komi.remove_suffix(1);
    double value = 0;
    auto [end, ec] = std::from_chars(komi.data(), komi.data() + komi.size(), value);
    // The parse fails on a leading '+', on trailing text or on a non-finite value, and each of
    // these gives 0. For example, "6.3" parses, while "6.3x" counts as 0.
    if (ec != std::errc() || end != komi.data() + komi.size() || !std::isfinite(value)) value = 0;
    // For example, "6.5" gives 13 + 20 = 33 ("６目半"), "6.3" gives 32.6, rounded to 33, and "-12"
    // gives -4, clamped to entry 0.
    double entry = std::round(value * 2 + kNoKomiEntry);
    return static_cast<int>(std::clamp(entry, 0.0, static_cast<double>(kKomiEntries - 1)));
}

std::string komiForEntry(int entry) {
    // Entries outside the list are clamped first. For example, entry 33 gives 13 half-points, so
    // "6.5"; entry 1 gives -19, so "-9.5"; entry 0 gives "-10".
    entry = std::clamp(entry, 0, kKomiEntries - 1);
    int halfPoints = entry - kNoKomiEntry;
    if (halfPoints == 0) return "0";
    std::string out = halfPoints < 0 ? "-" : "";
    int a = std::abs(halfPoints);
    out += std::to_string(a / 2);
    if (a % 2 != 0) out += ".5";
    return out;
}

const std::vector<std::string>& handicapEntries() {
    static const std::vector<std::string> entries = {"なし", "２子", "３子", "４子", "５子",
                                                     "６子", "７子", "８子", "９子"};
    return entries;
}

int handicapEntryFor(int oki) {
    // For example, 5 stones give entry 4 ("５子"), and 12 stones are capped at 9, giving entry 8.
    if (oki <= 1) return 0;
    return std::min(oki, 9) - 1;
}

int okiForEntry(int entry) {
    // This undoes handicapEntryFor for 2 to 9 stones. Entries above 8 give 9 stones.
    if (entry <= 0) return 0;
    return std::min(entry, 8) + 1;
}

std::optional<int> gobanButtonFor(int goban) {
    for (int i = 0; i < 3; ++i)
        if (kGobanSizes[i] == goban) return i;
    return std::nullopt;
}

const std::vector<std::string>& handicapTable() {
    static const std::vector<std::string> table = {"平手",     "香落ち",   "角落ち",   "飛車落ち",
                                                   "飛香落ち", "二枚落ち", "四枚落ち", "六枚落ち"};
    return table;
}

ShogiHandicapList shogiHandicapList(int teaiwari) {
    constexpr int kRookLance = 4;
    // For example, 99 is clamped to 7 and -3 to 0.
    const int number = std::clamp(teaiwari, 0, static_cast<int>(handicapTable().size()) - 1);
    ShogiHandicapList list;
    for (int i = 0; i < static_cast<int>(handicapTable().size()); ++i) {
        // The 飛香落ち row is kept only when it is the setting. So `selected` is a list position, not
        // a table number. For example, with teaiwari 5, 二枚落ち sits at position 4 with numbers[4] =
        // 5.
        if (i == kRookLance && number != kRookLance) continue;
        if (i == number) list.selected = static_cast<int>(list.names.size());
        list.names.push_back(handicapTable()[static_cast<std::size_t>(i)]);
        list.numbers.push_back(i);
    }
    return list;
}

bool programPathAccepted(const fs::path& programFolder, std::string_view text) {
    settings::ResolvedPath resolved = settings::resolveProgramPath(programFolder, text);
    if (resolved.status != settings::PathStatus::Ok) return false;
    std::error_code ec;
    // The error_code overload turns a filesystem error into false instead of an exception.
    return fs::is_regular_file(resolved.path, ec);
}

std::string storedPathFor(const fs::path& programFolder, const fs::path& chosen) {
    fs::path folder = normalFolder(programFolder);
    std::error_code ec;
    // The chosen file is normalized the same way as the folder, so their components line up.
    fs::path file = fs::weakly_canonical(chosen, ec);
    if (ec) file = chosen.lexically_normal();
    fs::path relative = file.lexically_relative(folder);
    // lexically_relative gives an empty path when the roots differ (for example another drive),
    // and a leading ".." means the file lies outside the folder. In both cases the absolute path
    // is stored. For example, folder "C:/lobby" and file "C:/lobby/go/igo.exe" give "go\igo.exe".
    if (relative.empty() || *relative.begin() == "..") return file.string();
    std::string out = relative.generic_string();
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

settings::Room settingsRoom(Room room) { return room == Room::Go ? settings::Room::Go : settings::Room::Shogi; }

SaveResult saveSettings(const SaveTarget& target, const SettingsEdits& edits, settings::ProgramSettings& values,
                        std::string& phraseBuffer) {
    SaveResult result;
    // Only the current room's path is checked; the other room's path is stored even if it names no
    // file.
    const std::string& roomPath = target.room == Room::Go ? edits.goPath : edits.shogiPath;
    if (!programPathAccepted(target.programFolder, roomPath)) {
        result.status = SaveStatus::WrongProgramPath;
        return result;
    }

    // The paths as written; the lobby starts the board programs from them.
    values.igo.path = edits.goPath;
    values.shougi.path = edits.shogiPath;
    values.chat.chatWindowColor = edits.chatWindowColor;
    values.chat.colors = edits.colors;
    values.chat.beepString = edits.beepString;
    phraseBuffer = edits.phraseText;
    values.igo.goban = edits.goban;
    values.igo.oki = edits.oki;
    values.igo.komi = edits.komi;
    values.igo.imgMoku = edits.goImgMoku;
    values.igo.imgBack = edits.goImgBack;
    values.shougi.nameBlack = edits.nameBlack;
    values.shougi.nameWhite = edits.nameWhite;
    values.shougi.teaiwari = edits.teaiwari;
    values.shougi.imgMoku = edits.shogiImgMoku;
    values.shougi.imgOki = edits.shogiImgOki;
    values.shougi.imgBack = edits.shogiImgBack;
    values.shougi.imgKoma01 = edits.shogiImgKoma01;
    values.shougi.imgKoma02 = edits.shogiImgKoma02;

    // Records the failure and lets the save go on, so the rest of the files are still written and
    // `values` keeps the edits.
    auto failed = [&](const fs::path& file) {
        result.status = SaveStatus::WriteFailed;
        result.failedFiles.push_back(file);
    };

    // The shared file: the paths, the game settings of whoever saved last, and
    // the chat look only when the administrator sets it for everybody.
    const fs::path shared = settings::sharedSettingsPath(target.programFolder);
    {
        settings::IniFile ini = settings::IniFile::load(shared);
        settings::writeProgramPaths(ini, values.igo, values.shougi);
        settings::writeGame(ini, values.igo);
        settings::writeGame(ini, values.shougi);
        if (target.administrator) settings::writeChat(ini, values.chat);
        if (ini.save(shared) != settings::WriteStatus::Ok) failed(shared);
    }
    const settings::Room room = settingsRoom(target.room);
    if (target.administrator) {
        fs::path sharedPhrases = settings::sharedPhrasePath(target.programFolder, room);
        if (settings::savePhraseText(sharedPhrases, phraseBuffer) != settings::WriteStatus::Ok) failed(sharedPhrases);
    }

    // The member's own file: it holds the member's password, so it stays the
    // owner's alone.
    if (!target.memberSettingsFile.empty()) {
        settings::IniFile ini = settings::IniFile::load(target.memberSettingsFile);
        settings::writeChat(ini, values.chat);
        settings::writeGame(ini, values.igo);
        settings::writeGame(ini, values.shougi);
        // The member file is written with owner-only access.
        if (ini.save(target.memberSettingsFile, settings::FileAccess::OwnerOnly) != settings::WriteStatus::Ok)
            failed(target.memberSettingsFile);
    }
    const std::string id = settings::trimId(target.memberId);
    // An id that is empty after trimming has no member phrase file, and memberPhrasePath may
    // itself return none.
    auto memberPhrases = id.empty() ? std::nullopt : settings::memberPhrasePath(target.programFolder, id, room);
    if (memberPhrases) {
        if (settings::savePhraseText(*memberPhrases, phraseBuffer) != settings::WriteStatus::Ok) {
            failed(*memberPhrases);
        } else {
            // The buffer is what the file now holds.
            settings::PhraseFileText reread = settings::loadPhraseText(*memberPhrases);
            // If the file cannot be read back, the buffer keeps the edited text.
            if (reread.status == settings::ReadStatus::Ok) phraseBuffer = std::move(reread.text);
        }
    }
    return result;
}

}  // namespace lobby
