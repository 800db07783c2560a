// Shogi record files as darido opens them: CSA records in each encoding, the
// choice between CSA and KIF by the contents (under several file names), and
// the record loaded into a game, navigated and written out again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shogi/engine/csa.h"
#include "shogi/engine/game.h"
#include "shogi/engine/kif.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (shogi::KifEncoding e : {shogi::KifEncoding::kAuto, shogi::KifEncoding::kShiftJis, shogi::KifEncoding::kUtf8})
        (void)shogi::readCsa(bytes, e);
    (void)shogi::looksLikeCsa(bytes);
    for (std::string_view name : {"game.csa", "game.kif", "game.kifu", "GAME.CSA", "game", ""}) {
        const shogi::KifRecord record = shogi::readRecordFile(name, bytes);
        if (name != "game.kif") continue;
        shogi::Game game;
        game.load(record);
        if (!game.consistent()) std::abort();
        // What the game saves reads back with every move the record had.
        const std::string saved = game.save("game.kif");
        const shogi::KifRecord back = shogi::readKif(saved, shogi::KifEncoding::kAuto);
        if (back.moves.size() != game.record().entries().size()) std::abort();
        (void)game.sfen();
        // Navigation as the window's buttons do it (stepping counts the
        // repetitions of the whole record, so the record is not walked here).
        game.toStart();
        game.stepForward();
        game.toEnd();
        game.goTo(game.currentMove() / 2);
        game.stepBack();
        if (!game.consistent()) std::abort();
    }
    return 0;
}
