#pragma once
// A computer member of the club: it logs in as a member, enters one room,
// wishes to play (対局希望), and answers the challenges it receives exactly as a
// lobby would over the protocol: it accepts what it can play and answers with
// the nearest conditions it can play otherwise. Each accepted game runs in the
// bot's link as an in-process game; several games at once (one per opponent)
// up to a limit, beyond which the bot shows itself as playing (対局中) and
// declines. A lost room connection is entered again after a pause, and the
// games resume. It can also challenge a member by name (tests use it).
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "bots/botlink.h"
#include "bots/policy.h"
#include "lobby/namecache.h"
#include "lobby/roomsession.h"

namespace net {
class LoginExchange;
}

namespace bots {

struct ClubBotOptions {
    std::string id;
    std::string password;
    lobby::Room room = lobby::Room::Go;
    QString loginHost, loginPort;
    QString roomHost, roomPort;
    // Games played at once.
    int maxGames = 1;
    BotPolicy policy;
    // A member to challenge once, by name, when it wishes to play; the board
    // size of that challenge (Go; nothing: the proposal's).
    std::string challenge;
    std::optional<int> challengeBoardSize;
    // The pause before entering the room again after a lost connection (it
    // doubles up to a minute while the room cannot be reached).
    std::chrono::milliseconds reconnectDelay{2000};
    // The lowest program version the login server may ask for.
    std::uint32_t programVersion = 0;
};

class ClubBot : public QObject {
    Q_OBJECT
public:
    ClubBot(ClubBotOptions options, BotLink::GameFactory games, QObject* parent = nullptr);
    ~ClubBot() override;

    // Logs in and enters the room.
    void start();

    lobby::RoomSession& session() { return *session_; }
    BotLink& link() { return *link_; }
    std::int32_t memberNumber() const { return number_; }

signals:
    // The login was refused, or the login server could not be reached; the bot
    // has stopped.
    void failed(const QString& why);
    // The room was entered (again).
    void roomEntered();
    // A challenge went out to the member named by the options.
    void challengeSent(const QString& topic);
    // A game's board closed (the game ended, or was called off).
    void gameReleased(const QString& topic);
    // A line worth telling the operator (notices from the server, reconnections).
    void note(const QString& text);

private:
    void loggedIn(std::int32_t number);
    void enterRoom();
    void gameWindowChanged(const QString& topic);
    void answerOffer(const std::string& topic);
    void tryChallenge();
    void fixStatus();
    void connectionClosed(bool leaving);

    ClubBotOptions options_;
    lobby::NameCache names_;
    BotLink* link_;
    lobby::RoomSession* session_;
    net::LoginExchange* exchange_ = nullptr;
    std::int32_t number_ = 0;
    bool challengeDone_ = false;
    std::chrono::milliseconds nextDelay_;
};

}  // namespace bots
