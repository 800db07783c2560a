// How long the property-list reader takes over a full-length Go game (300 moves
// on 19x19), as a record file (UTF-8, and Shift-JIS without CA) and as the
// lobby and the Go program read it; and how long value lookups in it take,
// scanning the list or through an index of first lines.
#include "shared/records/proplist.h"
#include "shared/text/sjis.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

// A record of `moves` moves with a header as the Go program writes it, one
// node per move, ten nodes to a line; the same seed gives the same game.
std::string goRecord(int moves, bool declareUtf8) {
    std::string text = "(;GM[1]FF[4]";
    if (declareUtf8) text += "CA[UTF-8]";
    text += "AP[翠盤]SZ[19]HA[0]KM[6.5]TM[1200]PB[黒田 一郎]BR[3d]PW[白石 花子]WR[5d]\r\n";
    std::mt19937 rng(300);
    std::uniform_int_distribution<int> coord(0, 18);
    for (int i = 0; i < moves; ++i) {
        text += i % 2 == 0 ? ";B[" : ";W[";
        text += static_cast<char>('a' + coord(rng));
        text += static_cast<char>('a' + coord(rng));
        text += ']';
        if (i % 10 == 9) text += "\r\n";
    }
    text += ";)\r\n";
    return text;
}

void parseRecord(benchmark::State& state, const std::string& bytes, records::ReaderVariant variant) {
    records::PropertyList list;
    for (auto _ : state) {
        list.clear();
        records::ParsePropertyList(bytes, list, variant);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    state.counters["lines"] = static_cast<double>(list.size());
}

void BM_ParseUtf8Record300(benchmark::State& state) {
    parseRecord(state, goRecord(300, true), records::ReaderVariant::Plain);
}
void BM_ParseUtf8Record300GoUpperCase(benchmark::State& state) {
    parseRecord(state, goRecord(300, true), records::ReaderVariant::GoUpperCase);
}
void BM_ParseShiftJisRecord300(benchmark::State& state) {
    parseRecord(state, sjis::fromUtf8(goRecord(300, false)), records::ReaderVariant::Plain);
}
void BM_ParseShiftJisRecord300GoUpperCase(benchmark::State& state) {
    parseRecord(state, sjis::fromUtf8(goRecord(300, false)), records::ReaderVariant::GoUpperCase);
}
// A fresh list per record, as a caller that keeps no list around would do.
void BM_ParseUtf8Record300FreshList(benchmark::State& state) {
    const std::string bytes = goRecord(300, true);
    for (auto _ : state) {
        records::PropertyList list;
        records::ParsePropertyList(bytes, list);
        benchmark::DoNotOptimize(list.data());
    }
}

void BM_LookupHeaderValue(benchmark::State& state) {
    records::PropertyList list;
    records::ParsePropertyList(goRecord(300, true), list);
    for (auto _ : state) benchmark::DoNotOptimize(records::PropertyValue(list, "km"));
}
void BM_LookupAbsentValue(benchmark::State& state) {
    records::PropertyList list;
    records::ParsePropertyList(goRecord(300, true), list);
    for (auto _ : state) benchmark::DoNotOptimize(records::PropertyValue(list, "RE"));
}

BENCHMARK(BM_ParseUtf8Record300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseUtf8Record300GoUpperCase)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseShiftJisRecord300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseShiftJisRecord300GoUpperCase)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseUtf8Record300FreshList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookupHeaderValue);
BENCHMARK(BM_LookupAbsentValue);

// The same look-ups through an index of first lines, made in one pass (as the
// Go record loader makes it while reading); and making that index.
void BM_IndexLookupHeaderValue(benchmark::State& state) {
    records::PropertyList list;
    records::ParsePropertyList(goRecord(300, true), list);
    const records::PropertyIndex index = records::PropertyIndex::of(list);
    for (auto _ : state) benchmark::DoNotOptimize(index.value(list, "km"));
}
void BM_IndexLookupAbsentValue(benchmark::State& state) {
    records::PropertyList list;
    records::ParsePropertyList(goRecord(300, true), list);
    const records::PropertyIndex index = records::PropertyIndex::of(list);
    for (auto _ : state) benchmark::DoNotOptimize(index.value(list, "RE"));
}
void BM_IndexOfRecord300(benchmark::State& state) {
    records::PropertyList list;
    records::ParsePropertyList(goRecord(300, true), list);
    for (auto _ : state) {
        const records::PropertyIndex index = records::PropertyIndex::of(list);
        benchmark::DoNotOptimize(index.first("B"));
    }
}
BENCHMARK(BM_IndexLookupHeaderValue);
BENCHMARK(BM_IndexLookupAbsentValue);
BENCHMARK(BM_IndexOfRecord300)->Unit(benchmark::kMicrosecond);

}  // namespace
