// The room connection's frame layer as the lobby meets it: a busy room's chat
// arriving in socket-sized chunks, and the member list of a full room.
#include <benchmark/benchmark.h>

#include <string>

#include "shared/protocol/dispatcher.h"
#include "shared/protocol/frames.h"

namespace {

// One socket read's worth of bytes per feed call; with this size, frame boundaries fall at varying
// places within chunks.
constexpr std::size_t kChunk = 1025;  // what one socket read hands over

// One handler outlives every iteration, so its counts add up across all passes; sendFrame discards
// anything the dispatcher would send back.
class CountingHandler : public protocol::ServerFrameHandler {
public:
    void sendFrame(std::string_view) override {}
    void onRoomChat(const protocol::RoomChat& c) override { bytes += c.line.size(); ++frames; }
    void onMemberList(const protocol::MemberList& l) override { members += l.members.size(); ++frames; }
    std::size_t frames = 0, bytes = 0, members = 0;
};

void feedInChunks(protocol::FrameDispatcher& d, const std::string& stream) {
    // substr clips the final piece, so a 3000-byte stream goes in as 1025, 1025 and 950 bytes, and
    // frames straddle the cuts.
    for (std::size_t i = 0; i < stream.size(); i += kChunk) d.feed(std::string_view(stream).substr(i, kChunk));
}

std::string chatStream(int frames) {
    std::string stream;
    for (int i = 0; i < frames; ++i) {
        // Sender numbers cycle through 0 to 49, and the second field grows by 1/86400 per frame.
        protocol::RoomChat chat{i % 50, 46369.5 + i / 86400.0,
                           "太郎" + std::to_string(i % 50) + " >こんにちは、今日は一局いかがですか？ " + std::to_string(i)};
        protocol::append(stream, chat);
    }
    return stream;
}

protocol::MemberList fullRoom(int members) {
    protocol::MemberList list;
    for (int i = 0; i < members; ++i) {
        protocol::MemberRecord m;
        m.number = 1000 + i;
        m.name = "会員" + std::to_string(i);
        m.goRank = std::to_string(1 + i % 9) + "d";
        m.goRecord = std::to_string(i) + "," + std::to_string(i / 2);
        m.goRating = 1500 + i % 700;
        m.shogiRank = std::to_string(1 + i % 15) + "k";
        m.shogiRecord = "3,4";
        m.shogiRating = 900;
        m.introduction = "よろしくお願いします。囲碁も将棋も好きです。";
        m.status = 6 + i % 5;
        list.members.push_back(std::move(m));
    }
    // The own number is the last member's, so 2000 members give 1000 to 2999 and own number 2999.
    list.ownNumber = 1000 + members - 1;
    return list;
}

void BM_DispatchChatStream(benchmark::State& state) {
    const std::string stream = chatStream(static_cast<int>(state.range(0)));
    CountingHandler h;
    for (auto _ : state) {
        // A fresh dispatcher each pass, so no bytes buffered from the previous pass carry over.
        protocol::FrameDispatcher d(&h);
        feedInChunks(d, stream);
    }
    benchmark::DoNotOptimize(h.bytes);
    // h.frames already totals every iteration's frames, so no multiplication by iterations here,
    // unlike the bytes below.
    state.SetItemsProcessed(static_cast<std::int64_t>(h.frames));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_DispatchChatStream)->Arg(1000);

void BM_DispatchMemberList(benchmark::State& state) {
    const std::string stream = protocol::encode(fullRoom(static_cast<int>(state.range(0))));
    CountingHandler h;
    for (auto _ : state) {
        protocol::FrameDispatcher d(&h);
        feedInChunks(d, stream);
    }
    benchmark::DoNotOptimize(h.members);
    // As with frames, h.members is summed over all passes.
    state.SetItemsProcessed(static_cast<std::int64_t>(h.members));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_DispatchMemberList)->Arg(2000)->Unit(benchmark::kMillisecond);

// What the club server pays to send a full room its member list.
void BM_EncodeMemberList(benchmark::State& state) {
    const protocol::MemberList list = fullRoom(static_cast<int>(state.range(0)));
    std::string out;
    for (auto _ : state) {
        // Without the clear, append would keep growing one string and each pass would time more
        // than one list.
        out.clear();
        protocol::append(out, list);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * list.members.size()));
}
BENCHMARK(BM_EncodeMemberList)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
