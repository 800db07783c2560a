#pragma once
// What the two-board move benchmarks share: two members agree a game on a club
// server on loopback, their lobbies start two real board processes (offscreen),
// and the boards play a given list of moves, each as soon as it is its turn
// (SUIBAN_BOARD_AUTOPLAY). Each board notes the monotonic time of every move it
// made and of every move it received and applied (SUIBAN_BOARD_REPORT); the
// harness pairs them up into the counters p50_ms, p99_ms, max_ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QString>

#include <vector>

#include "lobby/roomsession.h"

namespace onlinebench {

// The benchmark program's application on the offscreen platform.
QApplication& application(const char* name);

// The value below which a share `p` of the values lie (0 for none).
double percentile(std::vector<double> v, double p);

struct TwoBoardGame {
    QString boardProgram;     // copied into a program folder of its own
    lobby::Room room = lobby::Room::Go;
    QByteArray moves;         // the autoplay list, blank-separated
    int total = 0;            // moves each board must reach
    bool gameOk = true;       // false when the move list could not be made
    const char* setupError = "no club server";
};

// Plays the game once per iteration and records the times from a move made
// on one board to its arrival on the other; skips with an error when the
// server, the members or the boards do not get there.
void measureTwoBoardGame(benchmark::State& state, const TwoBoardGame& game);

}  // namespace onlinebench
