/*
 * Builds the three header texts that a record-mode game starts with, each one a chain of property
 * texts from the shared property writer joined by concat. The three differ in the properties they
 * carry and in their order, and only startHeader begins with a node semicolon.
 */
#include "go/engine/headers.h"

#include "shared/records/proplist.h"

namespace go {

using records::WriteProperty;

namespace {

// Appends the pieces (GCC 12 warns falsely about "literal" + string).
template <typename... Pieces>
std::string concat(const Pieces&... pieces) {
    std::string out;
    (out.append(pieces), ...);
    return out;
}

}  // namespace

std::string startHeader(int lines, std::string_view komi, int handicap) {
    // The leading ";" opens a node, so this text can be the first node of a record. The other two
    // headers carry no semicolon and no HA-first ordering of their own.
    return concat(std::string(";"), WriteProperty("FF", 4), WriteProperty("AP", "Toki IGOgame"),
                  WriteProperty("SZ", lines), WriteProperty("KM", komi), WriteProperty("PB", "黒"),
                  WriteProperty("PW", "白"), WriteProperty("HA", handicap));
}

std::string newGameHeader(int lines, int handicap, std::string_view blackName, std::string_view whiteName) {
    // HA comes before SZ here, and KM is always written as 0.0, whatever komi is set elsewhere.
    return concat(WriteProperty("FF", 4), WriteProperty("AP", "Toki IGOgame"), WriteProperty("HA", handicap),
                  WriteProperty("SZ", lines), WriteProperty("KM", "0.0"), WriteProperty("PB", blackName),
                  WriteProperty("PW", whiteName));
}

std::string settingsHeader(int lines, std::string_view komi, int handicap) {
    return concat(WriteProperty("AP", "翠盤"), WriteProperty("SZ", lines), WriteProperty("KM", komi),
                  WriteProperty("HA", handicap));
}

}  // namespace go
