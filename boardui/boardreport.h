#pragma once
// Diagnostics of an online board for whole-system tests and measurements, the
// part both board programs share. Off unless the environment asks for them:
//
//   SUIBAN_BOARD_REPORT=FOLDER after every change of its game the board writes
//                              the file "<topic>-<process id>.txt" in FOLDER (an
//                              existing folder; atomically: a temporary file
//                              beside it, then a rename). The file is a title
//                              line and "key=value" lines; the program gives
//                              the lines about its game (go/boardreport.h,
//                              shogi/boardreport.h), this part adds the times
//                              at which moves were clicked and received:
//                                sent=MOVE:NANOSECONDS,...
//                                received=MOVE:NANOSECONDS,...
//                              (MOVE the move's number in the game, NANOSECONDS
//                              the monotonic clock, the same in every process
//                              of the machine).
//   SUIBAN_BOARD_AUTOPLAY=LIST LIST is the moves of a whole game, in the form
//                              the program documents, separated by spaces or
//                              commas. Whenever it is the local player's turn
//                              and k moves have been played, the board plays
//                              entry k (counted from 0), so both players of a
//                              game can be given the same list. An entry "*" is
//                              no move: the moves after it wait until the game
//                              has a watcher (so that a spectator sees them
//                              live).
//
// The report holds nothing but the board's own game, and a topic with other
// characters than letters, digits, "_", "-" and "." gets no report, so the file
// stays inside the folder. Nothing is read back. Both are meant for a test or
// benchmark that starts the program itself.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace boardui {

// The lines of one report: a title line, then "key=value" lines in the order
// added. A value never spans lines: its line breaks become `lineBreak`.
class ReportLines {
public:
    explicit ReportLines(std::string_view title);
    void add(std::string_view key, std::string_view value, char lineBreak = ' ');
    void add(std::string_view key, const char* value, char lineBreak = ' ') { add(key, std::string_view(value), lineBreak); }
    void add(std::string_view key, long long value);
    void add(std::string_view key, int value) { add(key, static_cast<long long>(value)); }
    void add(std::string_view key, bool value) { add(key, std::string_view(value ? "1" : "0")); }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

class BoardReport {
public:
    // Reads SUIBAN_BOARD_REPORT and SUIBAN_BOARD_AUTOPLAY; `topic` names the file.
    static BoardReport fromEnvironment(const QString& topic);

    bool reporting() const { return !path_.isEmpty(); }
    QString path() const { return path_; }
    void setPath(const QString& path) { path_ = path; }

    // The entries of the game to play.
    void setAutoplay(const QStringList& entries) { autoplay_ = entries; }
    bool autoplaying() const { return !autoplay_.isEmpty(); }
    // The entry for move `index` (counted from 0); false past the end.
    // `needsWatcher`: a "*" stands before it.
    bool autoplayMove(int index, QString& entry, bool& needsWatcher) const;
    // The entry the board plays now that `index` moves have been played:
    // false past the end, while a "*" before it waits for a watcher
    // (`watched`), and for an index already handed out (each entry is tried
    // once: one the rules refuse stops the autoplay instead of repeating).
    bool takeAutoplayMove(int index, bool watched, QString& entry);

    // Monotonic nanoseconds (the same clock in every process of the machine).
    static std::int64_t now();
    // Move number `move` was clicked / received at `when`.
    void noteSent(int move, std::int64_t when) { sent_.push_back({move, when}); }
    void noteReceived(int move, std::int64_t when) { received_.push_back({move, when}); }

    // The report: the program's lines, then the times.
    std::string text(const ReportLines& lines) const;
    // Writes the report (when a path is set).
    void write(const ReportLines& lines) const;

private:
    struct Stamp {
        int move;
        std::int64_t when;
    };
    QString path_;
    QStringList autoplay_;
    int autoplayTried_ = -1;
    std::vector<Stamp> sent_, received_;
};

}  // namespace boardui
