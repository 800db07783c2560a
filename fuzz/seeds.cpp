// Writes seed inputs for the protocol targets, made with the codec's own
// encoders: one file per frame of both directions, member records, login
// requests and replies, and a credential record. Usage: fuzz_seeds FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "lobby/credentials.h"
#include "shared/protocol/frames.h"
#include "shared/protocol/login.h"
#include "shared/protocol/memberrecord.h"

namespace {

namespace fs = std::filesystem;
using namespace protocol;

void put(const fs::path& folder, const std::string& name, const std::string& bytes) {
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

// The frames target reads the type from the first byte and the payload after it.
template <class Frame>
void frameSeed(const fs::path& root, const std::string& name, const Frame& frame) {
    std::string bytes = encode(frame);
    std::string typed(1, bytes[0]);
    typed.append(bytes, kFrameHeaderSize);
    put(root / "frames", name, typed);
    // The reader target takes a chunk size first, then the stream.
    put(root / "framereader", name, std::string(1, '\x03') + bytes + bytes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    fs::path root = argv[1];
    MemberRecord record;
    record.number = 12345;
    record.name = "太郎";
    record.goRank = "3d";
    record.goRecord = "10,5";
    record.goRating = 280;
    record.shogiRank = "1k";
    record.shogiRecord = "0,0";
    record.introduction = "よろしく\r\nお願いします";
    record.status = kStatusWishing;

    frameSeed(root, "enter", EnterRoom{"taro", "pw", 12345});
    frameSeed(root, "status", OwnStatus{kStatusPlaying});
    frameSeed(root, "profile", OwnProfile{"自己紹介"});
    ToMember whisper;
    whisper.target = 7;
    whisper.message.subtype = member_subtype::kWhisper;
    whisper.message.text = "内緒";
    frameSeed(root, "whisper", whisper);
    ToMember challenge = whisper;
    challenge.message.subtype = member_subtype::kChallenge;
    challenge.message.topic = "IGO12345_71";
    challenge.message.text = ";FF[4]SZ[19]KM[6.5]";
    frameSeed(root, "challenge", challenge);
    ToMember file = whisper;
    file.message.subtype = member_subtype::kFile;
    file.message.fileName = "kifu.sgf";
    file.message.content = "(;FF[4])";
    frameSeed(root, "file", file);
    frameSeed(root, "ownrecord", OwnRecord{record});
    frameSeed(root, "chatline", RoomChatLine{"太郎 >こんにちは"});
    frameSeed(root, "entered", MemberEntered{record});
    MemberList list;
    list.members = {record, record};
    list.ownNumber = 12345;
    frameSeed(root, "list", list);
    frameSeed(root, "left", MemberLeft{7});
    frameSeed(root, "changed", MemberChanged{record});
    frameSeed(root, "statuschanged", StatusChanged{7, kStatusRefusing});
    frameSeed(root, "from", FromMember{7, 45000.5, whisper.message});
    frameSeed(root, "test", TestRequest{"TEST"});
    frameSeed(root, "chat", RoomChat{7, 45000.5, "花子 >やあ"});
    put(root / "frames", "record", std::string(1, '\x0d') + encodeMemberRecord(record));

    put(root / "login", "member", encodeLoginRequest("taro", "pass:word"));
    put(root / "login", "guest", encodeGuestRequest("太郎", "1d", "10k"));
    put(root / "login", "reply", encodeLoginReply({12345, 99, makeVersion(1, 0)}));
    put(root / "login", "credentials",
        lobby::encodeCredentialRecord({true, "guest12345", guestPassword(12345, 99), "12345"}));
    return 0;
}
