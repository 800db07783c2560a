/*
 * Writes and reads the fixed 652-byte member record field by field in layout order. Zero gaps are
 * placed between fields so that each integer lands on its layout offset. readMemberRecord takes
 * the record's bytes off an outer reader as one block and parses them with a reader of its own;
 * decodeMemberRecord does the same for a standalone buffer. The file also converts the
 * "wins,losses" record text.
 */
#include "shared/protocol/memberrecord.h"

namespace protocol {

using namespace member_layout;

void appendMemberRecord(std::string& out, const MemberRecord& r) {
    std::size_t start = out.size();
    out.reserve(start + kMemberRecordSize);
    ByteWriter w(out);
    w.i32(r.number);
    w.fixedText(r.name, kNameWidth);
    // All 33 spare bytes go out exactly as stored, so they return to the server unchanged.
    w.raw(std::string_view(r.spare.data(), r.spare.size()));
    w.fixedText(r.goRank, kRankWidth);
    w.fixedText(r.goRecord, kRecordWidth);
    // A 1-byte gap (96 - 95) is written; the Shogi and introduction gaps are 3 bytes each (128 -
    // 125 and 648 - 645). With these gaps, status ends at byte 652.
    w.zeros(kGoRating - (kGoRecord + kRecordWidth));
    w.i32(r.goRating);
    w.fixedText(r.shogiRank, kRankWidth);
    w.fixedText(r.shogiRecord, kRecordWidth);
    w.zeros(kShogiRating - (kShogiRecord + kRecordWidth));
    w.i32(r.shogiRating);
    w.fixedText(r.introduction, kIntroductionWidth);
    w.zeros(kStatus - (kIntroduction + kIntroductionWidth));
    w.i32(r.status);
}

std::string encodeMemberRecord(const MemberRecord& record) {
    std::string out;
    appendMemberRecord(out, record);
    return out;
}

bool readMemberRecord(PayloadReader& reader, MemberRecord& r) {
    std::string_view bytes;
    if (!reader.raw(kMemberRecordSize, bytes, "member record")) return false;
    // Fields are read from one view of exactly 652 bytes, so none can overrun.
    PayloadReader f(bytes);
    std::string_view skip;
    f.i32(r.number, "number");
    f.fixedText(r.name, kNameWidth, "name");
    std::string_view spare;
    f.raw(kSpareWidth, spare, "spare");
    // copy takes at most 33 bytes, the width of both the view and the array.
    spare.copy(r.spare.data(), r.spare.size());
    f.fixedText(r.goRank, kRankWidth, "go rank");
    f.fixedText(r.goRecord, kRecordWidth, "go record");
    f.raw(kGoRating - (kGoRecord + kRecordWidth), skip, "padding");
    f.i32(r.goRating, "go rating");
    f.fixedText(r.shogiRank, kRankWidth, "shogi rank");
    f.fixedText(r.shogiRecord, kRecordWidth, "shogi record");
    f.raw(kShogiRating - (kShogiRecord + kRecordWidth), skip, "padding");
    f.i32(r.shogiRating, "shogi rating");
    f.fixedText(r.introduction, kIntroductionWidth, "introduction");
    f.raw(kStatus - (kIntroduction + kIntroductionWidth), skip, "padding");
    f.i32(r.status, "status");
    return f.ok();
}

DecodeResult decodeMemberRecord(std::string_view bytes, MemberRecord& out) {
    PayloadReader reader(bytes);
    if (bytes.size() != kMemberRecordSize) {
        reader.fail(DecodeStatus::BadSize, "member record");
        return reader.result();
    }
    // The bool result is not needed, because finish() reports the reader's status.
    readMemberRecord(reader, out);
    return reader.finish();
}

// "12,3" gives {12, 3}. Text without a comma, or either side failing parseInt32, gives nothing.
std::optional<WinsLosses> parseWinsLosses(std::string_view text) {
    std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    auto wins = parseInt32(text.substr(0, comma));
    auto losses = parseInt32(text.substr(comma + 1));
    if (!wins || !losses) return std::nullopt;
    return WinsLosses{*wins, *losses};
}

std::string formatWinsLosses(WinsLosses wl) {
    return std::to_string(wl.wins) + "," + std::to_string(wl.losses);
}

}  // namespace protocol
