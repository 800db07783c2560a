#pragma once
// One game of a computer member, in place of a board program: it hears the
// commands the lobby would send to a board and answers with the texts a board
// would send. Texts are UTF-8; the link converts at its edge.
#include <functional>
#include <string>
#include <string_view>

namespace bots {

class BotGame {
public:
    virtual ~BotGame() = default;

    // A command from the lobby (with or without a final CR LF).
    virtual void receive(std::string_view text) = 0;
    // The board's timer (every 500 ms): clocks and time checks.
    virtual void tick() = 0;
    // The lobby's end is gone.
    virtual void lobbyLost() = 0;

    // A text for the lobby, as a board program would send it.
    std::function<void(const std::string& text)> onSend;
    // The game is done (result shown, the server closed it, or the lobby went):
    // the board closes. Raised once; the owner releases the game later, never
    // inside this call.
    std::function<void()> onClose;
};

}  // namespace bots
