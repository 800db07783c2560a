#pragma once
// The computer member's link to its games: where a lobby starts a board
// program for a game, this link makes an in-process game (a BotGame) for the
// topic; what the lobby sends to the board goes to the game, and what the game
// sends comes back to the lobby as a board's command. Deliveries to a game run
// from the event loop, never inside the caller, as they would over the real
// link; a game that closes is released from the event loop too, and then
// reported like a board program that closed. A 500 ms timer drives every
// game's clock.
#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "bots/botgame.h"
#include "lobby/boardlink.h"

namespace bots {

class BotLink : public QObject, public lobby::BoardLink {
    Q_OBJECT
public:
    using GameFactory = std::function<std::unique_ptr<BotGame>(const std::string& topic)>;

    explicit BotLink(GameFactory factory, QObject* parent = nullptr);
    ~BotLink() override;

    bool launch(const std::string& program, const std::string& topic) override;
    void send(const std::string& topic, const std::string& payload) override;
    void closeTopic(const std::string& topic) override;
    void closeAll() override;

    // Games running now.
    std::size_t gameCount() const { return games_.size(); }
    BotGame* game(const std::string& topic);
    // Every game's timer step (the 500 ms timer calls it).
    void tickAll();
    // Raised after a game was released.
    std::function<void(const std::string& topic)> onGameReleased;

private:
    void release(const std::string& topic);

    GameFactory factory_;
    std::map<std::string, std::unique_ptr<BotGame>> games_;
    QTimer* timer_;
};

}  // namespace bots
