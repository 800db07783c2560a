#pragma once
// Diagnostics of an online board for whole-system tests and measurements, off
// unless the environment asks for them:
//
//   SUIBAN_BOARD_REPORT=FILE   after every change of the game the board writes
//                              FILE (atomically: a temporary file beside it,
//                              then a rename) with its local side, the moves,
//                              the record text, the position and the times at
//                              which moves were clicked and received.
//   SUIBAN_BOARD_AUTOPLAY=LIST the board clicks the points of LIST (names such
//                              as "DD PQ" (column and row letters, as on the link),
//                              separated by spaces or commas; "-"
//                              passes) one by one, each as soon as it is the
//                              local player's turn to play.
//
// The report holds nothing but the board's own game; nothing is read back.
// Both are meant for a test or benchmark that starts the program itself.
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
    // Reads SUIBAN_BOARD_REPORT and SUIBAN_BOARD_AUTOPLAY.
    static BoardReport fromEnvironment();

    bool reporting() const { return !path_.isEmpty(); }
    void setPath(const QString& path) { path_ = path; }
    // Points still to click (a pass is the point (0, 0)); "-" or "pass" passes.
    void setAutoplay(const QStringList& points) { autoplay_ = points; }
    bool autoplaying() const { return !autoplay_.isEmpty(); }
    // The next point to click; false when the list is used up.
    bool takeAutoplay(QString& point);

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
