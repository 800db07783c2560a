#pragma once
// The character set of a Go record file. Files come from many programs:
// Shift-JIS without any declaration (ours, and most Japanese ones), a CA[...]
// naming the charset (UTF-8, EUC-JP, GB2312, ISO8859_1 and its Latin-1
// aliases, ...), UTF-16 with a byte-order mark, and UTF-8 without CA.
#include <string_view>

#include "shared/records/proplist.h"

namespace go {

// The record bytes as UTF-8 text, and what was done to get it:
//  1. a UTF-16 byte-order mark (or UTF-16 text that begins with "(;") wins;
//  2. a UTF-8 byte-order mark is UTF-8;
//  3. a CA naming Latin-1 by any of its names (ISO8859_1, ISO-8859-1, Latin-1,
//     L1, CP1252, ...) reads the bytes as Windows-1252, as browsers do; other
//     ISO-8859 parts by their number;
//  4. without CA: Shift-JIS, unless the bytes are not valid Shift-JIS but valid
//     UTF-8;
//  5. every other CA as the shared record reader decodes it.
// Never fails: bytes that do not fit become U+FFFD and the outcome says so.
records::DecodedText decodeRecordBytes(std::string_view bytes);

}  // namespace go
