/*
 * Stands in for the board programs of a lobby by running in-process games, one per topic, created
 * by a factory. Text from the lobby is converted with sjis::toUtf8 and handed to the game from the
 * event loop. Text from the game is converted back with sjis::fromUtf8 and passed to onRecv. A 500
 * ms timer ticks every game. A game that closes, or a topic the lobby closes, is released from the
 * event loop. It is then reported through onDisconnect and onGameReleased.
 */
#include "bots/botlink.h"

#include "shared/text/sjis.h"

namespace bots {

BotLink::BotLink(GameFactory factory, QObject* parent) : QObject(parent), factory_(std::move(factory)) {
    timer_ = new QTimer(this);
    timer_->setInterval(500);
    connect(timer_, &QTimer::timeout, this, &BotLink::tickAll);
    timer_->start();
}

BotLink::~BotLink() = default;

BotGame* BotLink::game(const std::string& topic) {
    auto it = games_.find(topic);
    return it == games_.end() ? nullptr : it->second.get();
}

bool BotLink::launch(const std::string&, const std::string& topic) {
    // A second launch for a running topic keeps the existing game and reports success.
    if (games_.count(topic)) return true;  // the game is loaded again into the running board
    std::unique_ptr<BotGame> g = factory_ ? factory_(topic) : nullptr;
    if (!g) return false;
    g->onSend = [this, topic](const std::string& text) {
        if (onRecv) onRecv(topic, sjis::fromUtf8(text));
    };
    g->onClose = [this, topic] {
        // Release is queued so that the game is never destroyed inside its own onClose call.
        QMetaObject::invokeMethod(this, [this, topic] { release(topic); }, Qt::QueuedConnection);
    };
    games_.emplace(topic, std::move(g));
    return true;
}

void BotLink::send(const std::string& topic, const std::string& payload) {
    QMetaObject::invokeMethod(
        this,
        [this, topic, text = sjis::toUtf8(payload)] {
            if (BotGame* g = game(topic)) g->receive(text);
        },
        Qt::QueuedConnection);
}

void BotLink::closeTopic(const std::string& topic) {
    QMetaObject::invokeMethod(this, [this, topic] { release(topic); }, Qt::QueuedConnection);
}

void BotLink::closeAll() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Pointers are collected first so that games_ is not walked while the games handle
            // lobbyLost.
            std::vector<BotGame*> all;
            for (auto& [topic, g] : games_) all.push_back(g.get());
            for (BotGame* g : all) g->lobbyLost();
        },
        Qt::QueuedConnection);
}

void BotLink::tickAll() {
    std::vector<std::string> topics;
    for (auto& [topic, g] : games_) topics.push_back(topic);
    // Each topic is looked up again, so a topic no longer in games_ by its turn is skipped.
    for (const std::string& t : topics)
        if (BotGame* g = game(t)) g->tick();
}

void BotLink::release(const std::string& topic) {
    auto it = games_.find(topic);
    if (it == games_.end()) return;
    std::unique_ptr<BotGame> g = std::move(it->second);
    games_.erase(it);
    // Clearing the callbacks before destruction keeps the game from reaching the link or this
    // topic afterwards.
    g->onSend = nullptr;
    g->onClose = nullptr;
    g.reset();
    if (onDisconnect) onDisconnect(topic, 0);
    if (onGameReleased) onGameReleased(topic);
}

}  // namespace bots
