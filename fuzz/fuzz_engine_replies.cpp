// What the computer members read from their engines: a USI engine's output
// lines (words, "bestmove" and the move it names, taken against a Shogi game
// from either seat) and a GTP engine's answers (vertices of boards of every
// size, and of the dead-stone list). The first byte is the size of the chunks
// (1 to 17 bytes) the output arrives in; both readers get the same chunks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bots/goengine.h"
#include "bots/gtp.h"
#include "bots/shogiengine.h"
#include "bots/usi.h"

namespace {

using namespace bots;

void usiLine(const std::string& line, shogi::Game (&games)[2]) {
    if (line.find_first_of("\r\n\t") != std::string::npos || line.size() > UsiLineReader::kMaxLine) std::abort();
    const std::string_view word = usiWord(line);
    const std::vector<std::string> words = usiWords(line);
    if (words.empty() != word.empty() || (!words.empty() && words.front() != word)) std::abort();
    const ShogiEngineMove best = parseBestMove(line);
    for (shogi::Game& game : games) {
        for (const std::string& w : words) (void)moveFromUsi(game, w);
        if (best.kind != ShogiEngineMove::Kind::Play) continue;
        if (const auto m = moveFromUsi(game, best.move)) {
            // The move taken from the engine is the move it named (a forced
            // promotion may add its "+").
            const std::string again = usiMove(*m, game.setup().flip);
            if (again != best.move && again != best.move + "+") std::abort();
            if (game.makeMove(*m).status == shogi::MoveStatus::kMade && !game.consistent()) std::abort();
        }
    }
}

void gtpAnswer(const GtpAnswer& answer, int size) {
    if (answer.text.size() > GtpReader::kMaxAnswer) std::abort();
    for (int s : {9, 13, 19, size}) {
        if (const auto p = parseGtpVertex(answer.text, s); p && !p->isPass()) {
            if (p->x < 1 || p->y < 1 || p->x > s || p->y > s) std::abort();
            if (parseGtpVertex(gtpVertex(*p, s), s) != p) std::abort();
        }
    }
    std::istringstream words(answer.text);
    std::string word;
    while (words >> word) (void)parseGtpVertex(word, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t chunk = 1 + data[0] % 17;
    const int boardSize = 1 + data[0] % 25;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    shogi::Game games[2];
    shogi::GameSetup flipped;
    flipped.flip = true;
    games[1].newGame(flipped);
    UsiLineReader usi;
    GtpReader gtp;
    for (std::size_t at = 0; at < bytes.size(); at += chunk) {
        const std::string_view piece = bytes.substr(at, chunk);
        for (const std::string& line : usi.feed(piece)) usiLine(line, games);
        for (const GtpAnswer& answer : gtp.feed(piece)) gtpAnswer(answer, boardSize);
    }
    return 0;
}
