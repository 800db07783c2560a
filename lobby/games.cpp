/*
 * Keeps each game in a vector of owned entries in registration order, with a map from topic to
 * game for look-ups. Closing removes the map entry and marks the vector entry, which stays until
 * releaseOne pops it from the end. A Game's address does not change while its entry exists, since
 * entries own games through unique_ptr.
 */
#include "lobby/games.h"

namespace lobby {

namespace {
constexpr std::string_view kClosedKey = "-";
}

Game& GameRegistry::get(std::string_view topic) {
    if (Game* g = find(topic)) return *g;
    auto game = std::make_unique<Game>();
    game->topic = std::string(topic);
    Game* raw = game.get();
    entries_.push_back({std::string(topic), std::move(game)});
    byTopic_[raw->topic] = raw;
    return *raw;
}

Game* GameRegistry::find(std::string_view topic) {
    auto it = byTopic_.find(std::string(topic));
    return it == byTopic_.end() ? nullptr : it->second;
}

const Game* GameRegistry::find(std::string_view topic) const {
    auto it = byTopic_.find(std::string(topic));
    return it == byTopic_.end() ? nullptr : it->second;
}

void GameRegistry::close(std::string_view topic) {
    auto it = byTopic_.find(std::string(topic));
    if (it == byTopic_.end()) return;
    Game* game = it->second;
    byTopic_.erase(it);
    game->closed = true;
    // Once closed, get() with the same topic makes a new entry while the old one is still held.
    for (Entry& e : entries_)
        if (e.game.get() == game) e.key = std::string(kClosedKey);
}

bool GameRegistry::releaseOne() {
    // Only the last entry is looked at, so a closed entry waits until every later one has been
    // released.
    if (entries_.empty() || entries_.back().key != kClosedKey) return false;
    entries_.pop_back();
    return true;
}

std::vector<Game*> GameRegistry::open() {
    std::vector<Game*> games;
    for (Entry& e : entries_)
        if (e.key != kClosedKey) games.push_back(e.game.get());
    return games;
}

}  // namespace lobby
