#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "shogi/engine/game.h"
#include "shogi/engine/kif.h"

namespace {

std::string readRecord() {
    std::ifstream in(std::string(SUIBAN_BENCH_DATA) + "/shogi_150moves.kif", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opening a saved game: decode, parse and check 150 moves, then replay them
// with check flags, move-list lines and snapshots.
void BM_ReadAndReplay150MoveKif(benchmark::State& state) {
    const std::string bytes = readRecord();
    for (auto _ : state) {
        const shogi::KifRecord record = shogi::readKif(bytes);
        shogi::Game game;
        game.load(record);
        benchmark::DoNotOptimize(game.moveList().size());
        if (record.moves.size() != 150) state.SkipWithError("the record did not read in full");
    }
}
BENCHMARK(BM_ReadAndReplay150MoveKif)->Unit(benchmark::kMicrosecond);

// Only the reading part, for comparison.
void BM_Read150MoveKif(benchmark::State& state) {
    const std::string bytes = readRecord();
    for (auto _ : state) benchmark::DoNotOptimize(shogi::readKif(bytes).moves.size());
}
BENCHMARK(BM_Read150MoveKif)->Unit(benchmark::kMicrosecond);

// Every piece's destinations and every drop of both hands in a middle-game
// position (after move 60 of the record).
void BM_DestinationsAndDropsMiddleGame(benchmark::State& state) {
    const shogi::KifRecord record = shogi::readKif(readRecord());
    shogi::Game game;
    game.load(record);
    game.goTo(60);
    const shogi::Position& p = game.position();
    for (auto _ : state) {
        int cells = 0;
        for (int x = 0; x < 9; ++x)
            for (int y = 0; y < 9; ++y)
                if (p.board().occupied(x, y)) cells += p.destinations(x, y).count();
        for (int side = 0; side < 2; ++side)
            for (int kind = shogi::kPawn; kind <= shogi::kGold; ++kind)
                if (p.hand(side).count(kind) > 0) cells += p.drops(shogi::makePiece(kind, side)).count();
        benchmark::DoNotOptimize(cells);
    }
}
BENCHMARK(BM_DestinationsAndDropsMiddleGame)->Unit(benchmark::kNanosecond);

// One move made from the mouse and taken back: execute, notation, snapshot,
// repetition count.
void BM_MakeMoveAndStepBack(benchmark::State& state) {
    const shogi::KifRecord record = shogi::readKif(readRecord());
    shogi::Game game;
    game.load(record);
    game.goTo(60);
    const shogi::MoveWord next = record.moves[60].move;
    for (auto _ : state) {
        game.makeMove(next, 1);
        game.stepBack();
    }
}
BENCHMARK(BM_MakeMoveAndStepBack)->Unit(benchmark::kNanosecond);

}  // namespace
