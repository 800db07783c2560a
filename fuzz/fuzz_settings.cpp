// The settings file (INI, Shift-JIS) and the canned-phrase files from any bytes,
// read the way the programs read them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/settings/inifile.h"
#include "shared/settings/phrases.h"
#include "shared/settings/settings.h"
#include "shared/text/sjis.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    settings::IniFile ini = settings::IniFile::fromBytes(bytes);
    for (settings::Program program : {settings::Program::Lobby, settings::Program::Go, settings::Program::Shogi})
        (void)settings::read(ini, program);
    (void)ini.readBytes("PASSWORD", "PASSWORD");
    (void)ini.toBytes();
    settings::PhraseRead phrases = settings::readPhrases(sjis::toUtf8(bytes));
    (void)settings::writePhrases(phrases.tree);
    return 0;
}
