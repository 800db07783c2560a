/*
 * Converts the login window's stored credentials between UTF-8 fields and a fixed-size Shift-JIS
 * record, and builds the guest registration's texts: guest IDs and passwords, rank list items,
 * rank codes and the confirmation message. encodeCredentialRecord and decodeCredentialRecord both
 * rely on the same field offsets and widths, going through putField and getField. The rank
 * functions share one index scheme, with dan ranks first and kyu ranks after them. A login reply
 * is reduced to one of three outcomes.
 */
#include "lobby/credentials.h"

#include "shared/protocol/wire.h"
#include "shared/text/sjis.h"

namespace lobby {

namespace {

// Writes at most width - 1 Shift-JIS bytes, cut at a character boundary, over the NUL-filled
// record. The replaced span keeps its length, so the record's size is unchanged and the field's
// last byte stays NUL.
void putField(std::string& out, std::size_t offset, std::size_t width, std::string_view utf8) {
    std::string bytes = sjis::fromUtf8(utf8);
    std::size_t n = protocol::sjisPrefixLength(bytes, width - 1);
    out.replace(offset, n, bytes, 0, n);
}

// Takes the field up to its first NUL, or all width bytes when it has none.
std::string getField(std::string_view bytes, std::size_t offset, std::size_t width) {
    std::string_view field = bytes.substr(offset, width);
    std::size_t nul = field.find('\0');
    if (nul != std::string_view::npos) field = field.substr(0, nul);
    return sjis::toUtf8(field);
}

// Full-width digits of the rank lists: "１５" for 15.
std::string fullWidthNumber(int n) {
    static const char* const kDigits[] = {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
    std::string digits = std::to_string(n), out;
    for (char c : digits) out += kDigits[c - '0'];
    return out;
}

const char* const kDanItems[] = {"八段", "七段", "六段", "五段", "四段", "三段", "二段", "初段"};

}  // namespace

std::string encodeCredentialRecord(const CredentialRecord& record) {
    std::string out(kCredentialRecordSize, '\0');
    out[0] = record.save ? 1 : 0;
    putField(out, kCredentialIdOffset, kCredentialIdWidth, record.id);
    putField(out, kCredentialPasswordOffset, kCredentialPasswordWidth, record.password);
    putField(out, kCredentialNumberOffset, kCredentialNumberWidth, record.number);
    return out;
}

CredentialRead decodeCredentialRecord(std::string_view bytes) {
    CredentialRead read;
    // Any other length leaves status at BadSize with an empty record. This check also keeps every
    // field's substring inside the bytes.
    if (bytes.size() != kCredentialRecordSize) return read;
    read.record.save = bytes[0] != 0;
    read.record.id = getField(bytes, kCredentialIdOffset, kCredentialIdWidth);
    read.record.password = getField(bytes, kCredentialPasswordOffset, kCredentialPasswordWidth);
    read.record.number = getField(bytes, kCredentialNumberOffset, kCredentialNumberWidth);
    read.status = CredentialStatus::Ok;
    return read;
}

std::string encodeMemberPassword(std::string_view password) {
    std::string out = sjis::fromUtf8(password);
    out.push_back('\0');
    return out;
}

std::string decodeMemberPassword(std::string_view bytes) {
    std::size_t nul = bytes.find('\0');
    // With no NUL, find returns npos and substr takes the whole value.
    return sjis::toUtf8(bytes.substr(0, nul));
}

std::string guestPassword(std::int32_t memberNumber, std::uint32_t secret) {
    return protocol::guestPassword(memberNumber, secret);
}

std::string guestId(std::int32_t memberNumber) { return std::string(protocol::kGuestId) + std::to_string(memberNumber); }

std::string goRankItem(int index) {
    if (index < 0 || index >= kGoRankCount) return {};
    // Go indexes 0 to 7 are the eight dan items; index 8 becomes kyu 1 and index 22 kyu 15.
    if (index <= 7) return kDanItems[index];
    return fullWidthNumber(index - 7) + "級";
}

std::string shogiRankItem(int index) {
    if (index < 0 || index >= kShogiRankCount) return {};
    // Shogi starts at the fourth dan item, so index 0 is 五段 and index 4 is 初段; index 5 becomes kyu
    // 1.
    if (index <= 4) return kDanItems[index + 3];
    return fullWidthNumber(index - 4) + "級";
}

std::string goRankCode(int index) {
    if (index < 0 || index >= kGoRankCount) index = kGoRankUnselected;
    // Index 0 gives "8d", 7 gives "1d" and 8 gives "1k"; the unselected index 17 gives "10k".
    return index <= 7 ? std::to_string(8 - index) + "d" : std::to_string(index - 7) + "k";
}

std::string shogiRankCode(int index) {
    if (index < 0 || index >= kShogiRankCount) index = kShogiRankUnselected;
    return index <= 4 ? std::to_string(5 - index) + "d" : std::to_string(index - 4) + "k";
}

std::string guestConfirmation(std::string_view name, std::string_view goItem, std::string_view shogiItem) {
    std::string text = "段級位の変更はできません。\r\n入力した段級位でよろしいですか？\r\n\r\nお名前　　：";
    text += name;
    text += "\r\n囲碁段級位：";
    text += goItem;
    text += "\r\n将棋段級位：";
    text += shogiItem;
    return text;
}

LoginOutcome classifyLoginReply(const protocol::LoginReply& reply, std::uint32_t programVersion) {
    // Refusal is checked before the version, so a refused reply is Refused whatever version it
    // would accept.
    if (reply.refused()) return LoginOutcome::Refused;
    if (!reply.accepts(programVersion)) return LoginOutcome::TooOld;
    return LoginOutcome::Accepted;
}

}  // namespace lobby
