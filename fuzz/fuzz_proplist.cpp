// Property-list records (game headers, move payloads, Go records) from any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shared/records/proplist.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Each reader variant parses the same bytes into a fresh list, so nothing from the first parse
    // carries into the second.
    for (records::ReaderVariant variant : {records::ReaderVariant::Plain, records::ReaderVariant::GoUpperCase}) {
        records::PropertyList list;
        // The parsed list then goes through both lookup calls, one name each.
        records::ParsePropertyList(bytes, list, variant);
        (void)records::PropertyValue(list, "SZ");
        (void)records::PropertyValueView(list, "PB");
    }
    return 0;
}
