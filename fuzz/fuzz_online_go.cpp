// The online Go model of TokiGo fed with what the lobby relays from the server:
// a session of link texts (header, moves, questions, results, chat, clock
// values in the nodes) mixed with the local player's actions, all on one model
// (see online_input.h). After every step the window's events are taken and
// everything the window reads is read (the rebuilt record once, at the end).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/online_input.h"
#include "go/engine/online.h"

namespace {

using namespace go;

std::size_t sink = 0;

void touch(std::string_view s) { sink += s.size(); }

// Carries out the events as the window would; false when the window closes.
bool takeEvents(OnlineGame& online) {
    bool close = false;
    for (const OnlineEvent& e : online.takeEvents()) {
        touch(e.text);
        touch(e.chat.name);
        touch(e.chat.text);
        if (e.kind == OnlineEventKind::Send) (void)commandLines(e.text);
        if (e.kind == OnlineEventKind::CloseProgram) close = true;
    }
    return !(close && online.closeRequested());
}

void readState(const OnlineGame& online) {
    const Game& game = online.game();
    touch(game.recordText());
    touch(game.header().caption());
    const int lines = game.board().lines();
    for (int x = 1; x <= lines; ++x)
        for (int y = 1; y <= lines; ++y) sink += static_cast<std::size_t>(game.pointState(Point{x, y}));
    for (const MoveEntry& e : game.moves().entries()) sink += sizeof e;
    if (game.counted()) touch(game.lastCount().summary);
    for (Colour c : {Colour::Black, Colour::White}) {
        const PanelTexts p = online.panelTexts(c);
        touch(p.nameLine);
        touch(p.time);
        touch(p.count);
        touch(p.prisoners);
        touch(p.summary);
        touch(goPanelNameLine(game.header(), c));
        sink += static_cast<std::size_t>(online.clock().wholeSeconds(c));
        sink += static_cast<std::size_t>(online.clock().side(c).countLeft);
    }
    touch(online.question().text);
    touch(online.status(3));
    touch(online.status(4));
    touch(online.busyText());
    sink += online.buttons().enabled + static_cast<std::size_t>(online.clickMode()) +
            static_cast<std::size_t>(online.resultCode()) + static_cast<std::size_t>(online.watcherCount());
}

// A local action; false when the window closes.
bool act(OnlineGame& online, ManualTimeSource& time, std::string_view step) {
    using namespace fuzzinput;
    const int lines = online.game().board().lines();
    switch (actionCode(step) % 14) {
        case 0:
            time.advance((1 + arg(step, 0)) * 500);
            online.tick();
            break;
        case 1:
            if (lines > 0) online.boardClick(Point{1 + arg(step, 0) % lines, 1 + arg(step, 1) % lines});
            break;
        case 2: online.pass(); break;
        case 3: online.askTakeBack(); break;
        case 4: online.askDraw(); break;
        case 5: online.askEndOfGame(); break;
        case 6: online.askDameDone(); break;
        case 7: online.askCount(); break;
        case 8: online.resign(); break;
        case 9: online.answer(true); break;
        case 10: online.answer(false); break;
        case 11: online.claimWin(); break;
        case 12:
            if (online.closeRequested()) return false;
            break;
        default: online.lobbyLost(); break;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ManualTimeSource time;
    Game game;
    OnlineGame online(game, time);
    for (std::string_view step : fuzzinput::steps(bytes)) {
        if (fuzzinput::isAction(step)) {
            if (!act(online, time, step)) break;
        } else {
            (void)commandLines(step);
            online.receive(step);
        }
        if (!takeEvents(online)) break;
        readState(online);
    }
    // The record rebuilt from the moves (once: it costs as much as the record).
    touch(game.recordTextFromMoves());
    return 0;
}
