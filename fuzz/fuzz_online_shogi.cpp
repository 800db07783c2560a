// The online Shogi model of darido fed with what the lobby relays from the
// server: a session of link texts (header, moves, questions, proposals,
// results, chat) mixed with the local player's actions, all on one model (see
// online_input.h). After every step the window's events are taken and
// everything the window reads is read (the record file once, at the end).
// Each link text also goes through the header and move-node readers on its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/online_input.h"
#include "shogi/engine/online.h"

namespace {

using namespace shogi;

std::size_t sink = 0;

void touch(std::string_view s) { sink += s.size(); }

// Carries out the events as the window would; false when the window closes.
bool takeEvents(OnlineGame& online) {
    bool close = false;
    for (const OnlineEvent& e : online.takeEvents()) {
        touch(e.text);
        touch(e.chat.name);
        touch(e.chat.text);
        if (e.kind == OnlineEventKind::CloseWindow || e.kind == OnlineEventKind::ServerClosed) close = true;
    }
    return !(close && online.closeRequested() == OnlineGame::CloseDecision::kClose);
}

void readState(const OnlineGame& online) {
    const Game& game = online.game();
    if (!game.consistent()) std::abort();
    touch(game.turnText());
    touch(game.moveNumberText());
    touch(game.sfen());
    touch(game.repetitionText());
    for (const std::string& line : game.moveList()) touch(line);
    touch(game.turnTextAfter(0));
    touch(game.turnTextAfter(game.currentMove()));
    for (int seat = 0; seat < 2; ++seat) {
        const PanelTexts p = online.panel(seat);
        touch(p.nameLine);
        touch(p.time);
        touch(p.periods);
        touch(p.summary);
        touch(game.seatLabel(seat));
    }
    touch(online.question().text);
    touch(online.choice().text);
    touch(online.caption());
    touch(online.watchersText());
    touch(online.busyText());
    touch(online.messageText());
    for (const std::string& r : online.deferredReplies()) touch(r);
    sink += online.mayPickUp() + online.buttons().takeBack + static_cast<std::size_t>(online.localSeat());
}

// A local action; false when the window closes.
bool act(OnlineGame& online, ManualTimeSource& time, std::string_view step) {
    using namespace fuzzinput;
    const Game& game = online.game();
    switch (actionCode(step) % 14) {
        case 0:
            time.advance((1 + arg(step, 0)) * 1000);
            online.tick();
            break;
        case 1: {
            // A piece of the bottom side picked up and put down where it may go.
            const int fx = arg(step, 0) % 9, fy = arg(step, 1) % 9, tx = arg(step, 2) % 9, ty = arg(step, 3) % 9;
            if (online.mayPickUp() && game.destinationsFor(fx, fy).has(tx, ty)) {
                // The promotion question, as the window asks it.
                MoveWord m = game.boardMove(fx, fy, tx, ty, false);
                const Promotion p = game.promotionFor(m);
                if (p == Promotion::kForced || (p == Promotion::kAsk && (arg(step, 4) & 1))) m = m.withPromotion();
                online.playMove(m);
            }
            break;
        }
        case 2: {
            const int kind = 1 + arg(step, 0) % 7, tx = arg(step, 1) % 9, ty = arg(step, 2) % 9;
            if (online.mayPickUp() && game.dropsFor(kind).has(tx, ty)) online.playMove(game.dropMove(kind, tx, ty));
            break;
        }
        case 3: online.askTakeBack(); break;
        case 4: online.resign(); break;
        case 5: online.answer(true); break;
        case 6: online.answer(false); break;
        case 7: online.questionDismissed(); break;
        case 8: online.choose(static_cast<Choice>(arg(step, 0) % 3)); break;
        case 9: online.messageOk(); break;
        case 10: online.claimWin(); break;
        case 11:
            if (online.closeRequested() == OnlineGame::CloseDecision::kClose) return false;
            break;
        case 12: online.lobbyLost(); break;
        default: break;
    }
    return true;
}

void readers(std::string_view text) {
    const OnlineHeader h = readOnlineHeader(text);
    touch(h.caption);
    touch(h.blackName);
    const MoveNode node = readMoveNode(text);
    touch(node.seat);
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
            readers(step);
            online.receive(step);
        }
        if (!takeEvents(online)) break;
        readState(online);
    }
    // The record file as saving writes it (once: it costs as much as the record).
    touch(game.save("online.kif"));
    return 0;
}
