#pragma once
// Diagnostics of an online board for whole-system tests and measurements, off
// unless the environment asks for them:
//
//   SUIBAN_BOARD_REPORT=FOLDER after every change of its game the board writes
//                              the file "<topic>-<process id>.txt" in FOLDER (an
//                              existing folder; atomically: a temporary file
//                              beside it, then a rename) with its local side, the
//                              moves, the record text, the position and the
//                              times at which moves were clicked and received.
//   SUIBAN_BOARD_AUTOPLAY=LIST LIST is the moves of a whole game, point names
//                              such as "DD PQ" (column and row letters as on the
//                              link) separated by spaces or commas, "-" for a
//                              pass. Whenever it is the local player's turn and
//                              k moves have been played, the board clicks entry
//                              k (counted from 0), so both players of a game
//                              can be given the same list. An entry "*" is no
//                              move: the moves after it wait until the game has
//                              a watcher (so that a spectator sees them live).
//
// The report holds nothing but the board's own game, and a topic with other
// characters than letters, digits, "_", "-" and "." gets no report, so the file
// stays inside the folder. Nothing is read back. Both are meant for a test or
// benchmark that starts the program itself.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>
#include <vector>

namespace go {
class Game;
}

namespace goui {

struct BoardReportState {
    const go::Game* game = nullptr;
    int localSide = 0;
    bool watching = false;
    int resultCode = 0;
    std::string lastSent;  // the last text sent to the lobby
};

class BoardReport {
public:
    // Reads SUIBAN_BOARD_REPORT and SUIBAN_BOARD_AUTOPLAY; `topic` names the file.
    static BoardReport fromEnvironment(const QString& topic);

    bool reporting() const { return !path_.isEmpty(); }
    QString path() const { return path_; }
    void setPath(const QString& path) { path_ = path; }
    // The moves of the game to play ("-" passes).
    void setAutoplay(const QStringList& points) { autoplay_ = points; }
    bool autoplaying() const { return !autoplay_.isEmpty(); }
    // The entry for move `index` (counted from 0); false past the end.
    // `needsWatcher`: a "*" stands before it.
    bool autoplayMove(int index, QString& point, bool& needsWatcher) const;

    // Monotonic nanoseconds (the same clock in every process of the machine).
    static std::int64_t now();
    // Move number `move` (index in the move list) was clicked / received at `when`.
    void noteSent(int move, std::int64_t when) { sent_.push_back({move, when}); }
    void noteReceived(int move, std::int64_t when) { received_.push_back({move, when}); }

    // The report text, and writing it (when a path is set).
    std::string text(const BoardReportState& state) const;
    void write(const BoardReportState& state) const;

private:
    struct Stamp {
        int move;
        std::int64_t when;
    };
    QString path_;
    QStringList autoplay_;
    std::vector<Stamp> sent_, received_;
};

}  // namespace goui
