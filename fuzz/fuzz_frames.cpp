// Every frame decoder of both directions on any payload (the first byte is the
// frame type), and the member record. A frame that decodes is encoded again, and
// what the encoder writes must decode.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shared/protocol/frames.h"
#include "shared/protocol/memberrecord.h"

namespace {

template <class Frame>
void check(const protocol::FrameView& view) {
    Frame frame;
    if (!protocol::decode(view, frame)) return;
    std::string bytes = protocol::encode(frame);
    if (bytes.size() < protocol::kFrameHeaderSize) std::abort();
    Frame again;
    protocol::FrameView second{view.type, std::string_view(bytes).substr(protocol::kFrameHeaderSize)};
    if (!protocol::decode(second, again)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::string_view payload(reinterpret_cast<const char*>(data + 1), size - 1);
    protocol::FrameView view{data[0], payload};
    using namespace protocol;
    // To the server.
    check<AdminRequest>(view);
    check<AdminPutFile>(view);
    check<EnterRoom>(view);
    check<OwnStatus>(view);
    check<OwnProfile>(view);
    check<ToMember>(view);
    check<OwnRecord>(view);
    check<TestAnswer>(view);
    check<GameListRequest>(view);
    check<RegisterGame>(view);
    check<GameTraffic>(view);
    check<LeaveRoom>(view);
    check<RoomChatLine>(view);
    // From the server.
    check<AdminReply>(view);
    check<ServerFile>(view);
    check<MemberEntered>(view);
    check<MemberList>(view);
    check<MemberLeft>(view);
    check<MemberChanged>(view);
    check<StatusChanged>(view);
    check<FromMember>(view);
    check<WatchStart>(view);
    check<GameStart>(view);
    check<KeepAlive>(view);
    check<TestRequest>(view);
    check<GameList>(view);
    check<GameMove>(view);
    check<GameCommand>(view);
    check<GameChat>(view);
    check<GameOver>(view);
    check<GameRecord>(view);
    check<Announcement>(view);
    check<RoomChat>(view);
    MemberRecord record;
    if (decodeMemberRecord(payload, record)) (void)encodeMemberRecord(record);
    (void)parseWinsLosses(payload);
    return 0;
}
