/*
 * Writes a game as UTF-8 record text and reads record bytes or files back into a Game, collecting
 * problems in a report instead of stopping at the first. Loading decodes the charset, then uses
 * the plain point-list reader for text without ';' or the record reader otherwise. Charset, parse
 * and load problems are merged into one report. Saving goes through writeAtomically, as does the
 * Shift-JIS status file. returnToBranch reloads a file and steps back to the recorded branch
 * point, and describe and problemText turn problems into message-window lines.
 */
#include "go/engine/recordfile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "go/engine/charset.h"
#include "shared/files/atomicfile.h"
#include "shared/records/proplist.h"
#include "shared/text/sjis.h"

namespace go {

namespace {

// Replaces `path` through the one atomic writer (unique temporary name, sync,
// rename), so that a crash never leaves half a file.
bool writeAtomically(const std::filesystem::path& path, std::string_view bytes, std::string* error) {
    // Any status other than Ok counts as failure; the error text names only the path, not the
    // reason.
    if (files::writeAtomically(path, bytes) == files::WriteStatus::Ok) return true;
    if (error) *error = "cannot write " + path.string();
    return false;
}

// Splits at LF and drops one CR before it, so CR LF and LF both end a line; a final line end adds
// no empty line because the loop stops when start reaches the size, and empty text gives no lines.
// "a\r\n\r\nb" gives "a", "", "b".
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

}  // namespace

char savedPlayerLetter(const Game& game) {
    const bool handicap = game.handicap() > 0;
    const Colour kept = game.recordColour();
    // Example: kept colour White with two handicap stones gives 'B'; White without handicap gives
    // 'W'; a kept colour of None always gives 'W'.
    return (kept == Colour::Black && !handicap) || (kept == Colour::White && handicap) ? 'B' : 'W';
}

std::string recordFileText(const Game& game) {
    const GameHeader& h = game.header();
    // The file declares its charset first, so that every reader finds it.
    std::string out = "(;\r\nCA[UTF-8]";
    // Empty values are left out; HA is still written when 0, since to_string never yields an empty
    // text.
    auto prop = [&](const char* name, const std::string& value) {
        if (!value.empty()) out += records::WriteProperty(name, value);
    };
    prop("PL", std::string(1, savedPlayerLetter(game)));
    prop("SZ", std::to_string(game.board().lines()));
    prop("AP", h.caption());
    prop("BR", h.blackRank);
    prop("PB", h.blackName);
    prop("WR", h.whiteRank);
    prop("PW", h.whiteName);
    prop("KM", h.komiText);
    prop("TM", h.mainTimeText);
    prop("HA", std::to_string(game.handicap()));
    if (game.counted()) prop("RE", game.lastCount().recordResult);
    out += "\r\n";
    // Stones the game holds as setup replace the handicap points; the standard handicap points are
    // written as AB only when there are none.
    if (!game.setupStones().empty()) {
        for (const SetupStone& s : game.setupStones())
            out += (s.colour == Colour::White ? "AW[" : "AB[") + pointFileName(s.point) + "]";
    } else {
        for (Point p : handicapPoints(game.board().lines(), game.handicap())) out += "AB[" + pointFileName(p) + "]";
    }
    const MoveList& moves = game.moves();
    // A move stored without a colour takes the alternating one: Black first without handicap,
    // White first with one; each written move flips it from the colour actually written.
    Colour alternate = game.handicap() == 0 ? Colour::Black : Colour::White;
    const std::vector<SetupChange>& setups = moves.setups();
    std::size_t nextSetup = 0;
    // Stones a record added or removed after a move follow it in a node of their own.
    auto setupNode = [&](int after) {
        bool opened = false;
        // Writes setups in stored order while their after index is at most `after`, all inside one
        // node opened before the first of them; nextSetup carries over between calls, so each
        // setup is written once.
        for (; nextSetup < setups.size() && setups[nextSetup].after <= after; ++nextSetup) {
            const SetupChange& s = setups[nextSetup];
            if (!opened) out += "\r\n;";
            opened = true;
            out += s.colour == Colour::Black ? "AB[" : s.colour == Colour::White ? "AW[" : "AE[";
            out += pointFileName(s.point) + "]";
        }
    };
    // Setups recorded before the first move get their own node right after the header and handicap
    // stones.
    setupNode(0);
    // Entry 0 is not written as a move; the nodes cover entries 1 to size - 1.
    for (int i = 1; i < moves.size(); ++i) {
        const MoveEntry& e = moves.entry(i);
        const Colour c = e.colour != Colour::None ? e.colour : alternate;
        out += "\r\n;";
        out += c == Colour::White ? "W[" : "B[";
        out += pointFileName(e.point) + "]";
        alternate = opposite(c);
        setupNode(i);
    }
    out += ";)";
    return out;
}

FileLoadReport loadRecordBytes(Game& game, std::string_view bytes) {
    FileLoadReport report;
    const records::DecodedText decoded = decodeRecordBytes(bytes);
    // A charset problem is only noted; the decoded text is loaded anyway.
    if (decoded.outcome == records::CharsetOutcome::UnknownCharset)
        report.problems.push_back({0, RecordIssue::UnknownCharset, ""});
    else if (decoded.outcome == records::CharsetOutcome::InvalidText)
        report.problems.push_back({0, RecordIssue::InvalidText, ""});
    const std::string& text = decoded.text;
    LoadReport loaded;
    // Any ';' anywhere selects the record reader, so a plain point list must contain none.
    if (text.find(';') == std::string::npos) {
        report.plainList = true;
        loaded = game.loadPlainList(splitLines(text));
    } else {
        FlatRecord flat = flattenSgf(text);
        report.problems.insert(report.problems.end(), flat.problems.begin(), flat.problems.end());
        loaded = game.loadFlatRecord(std::move(flat));
        // The record text is what was loaded; an end phase it left running is
        // entered again, which appends its marker once more.
        if (game.endPhase() == EndPhase::DameFilling) game.enterStep1();
        if (game.endPhase() == EndPhase::DeadStones) game.enterStep2();
    }
    report.problems.insert(report.problems.end(), loaded.problems.begin(), loaded.problems.end());
    report.loaded = true;
    return report;
}

FileLoadReport loadRecordFile(Game& game, const std::string& path) {
    FileLoadReport report;
    std::error_code ec;
    const std::filesystem::path p(path);
    // A failed check that sets ec counts as missing, the same as a path that is not a regular
    // file.
    if (!std::filesystem::is_regular_file(p, ec)) {
        report.problems.push_back({0, RecordIssue::FileMissing, path});
        return report;
    }
    const auto size = std::filesystem::file_size(p, ec);
    if (ec) {
        report.problems.push_back({0, RecordIssue::FileUnreadable, path});
        return report;
    }
    // The size is checked before the buffer is allocated, so an oversized file is never read into
    // memory.
    if (size > kMaxRecordFileBytes) {
        report.problems.push_back({0, RecordIssue::FileTooLarge, path});
        return report;
    }
    std::ifstream in(p, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // A short read makes read() fail, so a file that shrank after file_size is reported as
    // unreadable.
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(size))) {
        report.problems.push_back({0, RecordIssue::FileUnreadable, path});
        return report;
    }
    return loadRecordBytes(game, bytes);
}

FileLoadReport returnToBranch(Game& game, const std::string& path) {
    // The branch point must be read before loading, because loading replaces the move list.
    const int branch = game.moves().branchPoint();
    FileLoadReport report = loadRecordFile(game, path);
    if (!report.loaded) return report;
    // branch - 1 is the position just before the move that cut the list.
    game.goTo(branch - 1);
    game.moves().setBranchPoint(kNoBranch);
    return report;
}

bool saveRecordFile(const Game& game, const std::string& path, std::string* error) {
    return writeAtomically(path, recordFileText(game), error);
}

std::string offeredFileName(const std::tm& when) {
    char name[64];
    // The day is printed before the month, neither padded to two digits; the year keeps only its
    // last two digits, so 2005 gives 05.
    std::snprintf(name, sizeof name, "%02d%d%d_%02d%02d.sgf", (when.tm_year + 1900) % 100, when.tm_mday,
                  when.tm_mon + 1, when.tm_hour, when.tm_min);
    return name;
}

std::string statusFileText(const StatusInfo& info) {
    // netFLG carries the number sideCode gives for the local side.
    return std::string(info.boardShown ? "盤表示" : "盤非表示") + "\r\n" + "left:" + std::to_string(info.left) +
           " top:" + std::to_string(info.top) + " right:" + std::to_string(info.right) +
           " bottom:" + std::to_string(info.bottom) + "\r\n" + "netFLG:" + std::to_string(sideCode(info.localSide)) +
           "\r\n" + (info.chatShown ? "Chat表示" : "Chat非表示") + "\r\n";
}

bool writeStatusFile(const std::string& folder, const StatusInfo& info, std::string* error) {
    // u8path reads the UTF-8 file name; the contents are converted to Shift-JIS before the atomic
    // write.
    return writeAtomically(std::filesystem::path(folder) / std::filesystem::u8path(kStatusFileName),
                           sjis::fromUtf8(statusFileText(info)), error);
}

const char* describe(RecordIssue issue) {
    switch (issue) {
        case RecordIssue::FileMissing: return "ファイルがありません";
        case RecordIssue::FileUnreadable: return "ファイルを読めません";
        case RecordIssue::FileTooLarge: return "ファイルが大きすぎます";
        case RecordIssue::UnknownCharset: return "文字コードが不明です";
        case RecordIssue::InvalidText: return "文字コードが正しくありません";
        case RecordIssue::NoGameTree: return "棋譜がありません";
        case RecordIssue::UnterminatedValue: return "ファイルが途中で切れています";
        case RecordIssue::UnexpectedText: return "不明な文字があります";
        case RecordIssue::ValueWithoutName: return "名前のない値があります";
        case RecordIssue::NameWithoutValue: return "値のない項目があります";
        case RecordIssue::ExtraValues: return "一手に複数の値があります";
        case RecordIssue::VariationsSkipped: return "変化図は読みません";
        case RecordIssue::BadSize: return "盤の大きさが正しくありません";
        case RecordIssue::BadHandicap: return "置石の数が正しくありません";
        case RecordIssue::BadPoint: return "盤外の点があります";
        case RecordIssue::MoveOnStone: return "石のある点に打っています";
        case RecordIssue::MoveOnKoPoint: return "コウをすぐに取り返しています";
        case RecordIssue::SuicideMove: return "着手禁止点（自殺手）に打っています";
        case RecordIssue::SetupWithoutLiberty: return "呼吸点のない配置の石を置けません";
    }
    // Reached only for a value outside the listed issues, which then gets an empty description.
    return "";
}

std::string problemText(const RecordProblem& p) {
    std::string text;
    if (p.line > 0) text += std::to_string(p.line) + "行目: ";
    if (p.move > 0) text += std::to_string(p.move) + "手目 " + p.detail + ": ";
    text += describe(p.issue);
    return text;
}

}  // namespace go
