#pragma once
// A tolerant reader for record files of other Go programs. It reads the SGF
// structure (escapes, several values in one property, variations) and writes
// the main line back as the flat property text the record loader reads, one
// property occurrence per value, so that the loader sees what it would see in
// a file of our own.
#include <string>
#include <string_view>
#include <vector>

#include "go/engine/recordproblem.h"
#include "shared/records/proplist.h"

namespace go {

// Whether values of property `name` are points (B, W, AB, AW, AE, CL) or PL:
// the record loader reads such values in capitals. Names compare ignoring case.
bool valuesInCapitals(std::string_view name);

struct FlatRecord {
    // Flat property text: ";" between nodes, NAME[value] per value, values
    // without characters the flat reader cannot carry.
    std::string text;
    // The lines the record loader reads from `text`, made in the same pass:
    // as records::TokenizePropertyList makes them, with the values of
    // valuesInCapitals names in capitals; and the first line of each name.
    records::PropertyList list;
    records::PropertyIndex index;
    // File line (1-based) of each property occurrence in `text`, in order.
    std::vector<int> lines;
    RecordProblems problems;
};

// Reads UTF-8 record text. The main line is the first game tree followed into
// its first variation at every branch. Escapes are resolved; move properties
// keep their first value; AB/AW/AE lists (and a:b rectangles) become one
// property per point; CA is dropped (the text is already decoded) and so are
// comments other than the end-of-game markers "_1" and "_2". Never fails.
FlatRecord flattenSgf(std::string_view utf8);

}  // namespace go
