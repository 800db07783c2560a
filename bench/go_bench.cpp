// What users feel of the Go engine: opening a 300-move record (charset, SGF
// reading, replay through the rules) and stepping to its end; and raw
// placement speed in random playouts.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "go/engine/recordfile.h"

namespace {

std::string recordBytes() {
    std::ifstream in(std::string(SUIBAN_BENCH_DATA) + "/go_300_moves.sgf", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_LoadRecordFile300(benchmark::State& state) {
    const std::string bytes = recordBytes();
    int moves = 0;
    for (auto _ : state) {
        go::Game game;
        go::loadRecordBytes(game, bytes);
        moves = game.moves().lastIndex();
        benchmark::DoNotOptimize(game.board().stoneCount());
    }
    if (moves != 300) state.SkipWithError("the record did not load 300 moves");
    state.SetItemsProcessed(state.iterations() * moves);
}
BENCHMARK(BM_LoadRecordFile300)->Unit(benchmark::kMicrosecond);

void BM_ReplayToLastMove300(benchmark::State& state) {
    go::Game game;
    go::loadRecordBytes(game, recordBytes());
    for (auto _ : state) {
        game.goFirst();
        game.goLast();
        benchmark::DoNotOptimize(game.board().stoneCount());
    }
    state.SetItemsProcessed(state.iterations() * game.moves().lastIndex());
}
BENCHMARK(BM_ReplayToLastMove300)->Unit(benchmark::kMicrosecond);

// Random legal stones on an empty 19-line board until 400 have been placed.
void BM_RandomPlayout19(benchmark::State& state) {
    std::mt19937 rng(7);
    std::vector<go::Point> empty;
    std::int64_t placed = 0;
    for (auto _ : state) {
        go::Board board;
        go::Colour turn = go::Colour::Black;
        int stones = 0, misses = 0;
        while (stones < 400 && misses < 2000) {
            const go::Point p{static_cast<int>(rng() % 19) + 1, static_cast<int>(rng() % 19) + 1};
            if (board.placeStone(p, turn) == go::PlaceResult::Legal) {
                ++stones;
                turn = go::opposite(turn);
            } else {
                ++misses;
            }
        }
        placed += stones;
        benchmark::DoNotOptimize(board.captures(go::Colour::Black));
    }
    state.SetItemsProcessed(placed);
}
BENCHMARK(BM_RandomPlayout19)->Unit(benchmark::kMicrosecond);

}  // namespace
