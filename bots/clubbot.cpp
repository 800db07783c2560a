/*
 * Runs a club member without a user interface. A login exchange gives the member number; the room
 * session then connects to the room, with the session's board programs replaced by a BotLink of
 * in-process games. Signals from the session are answered from the event loop. An offer on a
 * conditions page is accepted, countered with the policy's conditions, or declined when maxGames
 * games are running. The announced status flips between wishing to play and playing as games start
 * and end. A lost room connection is retried after a delay that doubles up to a minute, and
 * entering the room resets it. An optional single challenge goes to a named member once that
 * member wishes to play.
 */
#include "bots/clubbot.h"

#include <QTimer>

#include <algorithm>

#include "lobby/credentials.h"
#include "lobby/net/loginexchange.h"
#include "shared/protocol/frames.h"
#include "shared/protocol/login.h"

namespace bots {

namespace {

// Converts with QString::fromStdString, which reads the bytes as UTF-8.
QString qs(const std::string& s) { return QString::fromStdString(s); }

// The reconnection delay doubles after each loss but never exceeds 60 seconds.
constexpr std::chrono::milliseconds kLongestPause{60000};

}  // namespace

ClubBot::ClubBot(ClubBotOptions options, BotLink::GameFactory games, QObject* parent)
    : QObject(parent), options_(std::move(options)), names_(std::filesystem::path()),
      nextDelay_(options_.reconnectDelay) {
    link_ = new BotLink(std::move(games), this);
    session_ = new lobby::RoomSession(names_, {}, this);
    session_->setRoom(options_.room);
    // The session starts "board programs" through the link; the bot's link
    // makes in-process games and needs no program file.
    session_->setBoardProgram("clubbot");
    session_->setLink(link_);

    connect(session_, &lobby::RoomSession::roomEntered, this, [this] {
        // A successful entry resets the backoff to the configured delay.
        nextDelay_ = options_.reconnectDelay;
        emit roomEntered();
        QMetaObject::invokeMethod(this, [this] { tryChallenge(); }, Qt::QueuedConnection);
    });
    connect(session_, &lobby::RoomSession::membersChanged, this, [this] {
        // Any change in the member list may free a slot or reveal the challenge target, so both
        // checks run after the session has finished.
        QMetaObject::invokeMethod(this, [this] { fixStatus(); tryChallenge(); }, Qt::QueuedConnection);
    });
    connect(session_, &lobby::RoomSession::gameWindowChanged, this, &ClubBot::gameWindowChanged);
    connect(session_, &lobby::RoomSession::connectionClosed, this, &ClubBot::connectionClosed);
    connect(session_, &lobby::RoomSession::message, this,
            [this](const QString& caption, const QString& text) { emit note(caption + QStringLiteral(": ") + text); });
    link_->onGameReleased = [this](const std::string& topic) {
        emit gameReleased(qs(topic));
        // One game fewer may leave room for another, so the announced status is checked again.
        QMetaObject::invokeMethod(this, [this] { fixStatus(); }, Qt::QueuedConnection);
    };
}

ClubBot::~ClubBot() {
    // The stored password is overwritten with zero bytes when the bot is destroyed.
    std::fill(options_.password.begin(), options_.password.end(), '\0');
}

void ClubBot::start() {
    // While an exchange is running, a second start does nothing.
    if (exchange_) return;
    exchange_ = new net::LoginExchange(this);
    // The reply is kept in shared storage so that onFinished, called later, can see what onReply
    // stored.
    auto reply = std::make_shared<std::optional<protocol::LoginReply>>();
    exchange_->onReply = [reply](const protocol::LoginReply& r) { *reply = r; };
    exchange_->onFinished = [this, reply](std::size_t, const QString& status) {
        // deleteLater is used because this code runs inside the exchange's own callback.
        exchange_->deleteLater();
        exchange_ = nullptr;
        // Without any reply, the bot reports the exchange status and stops.
        if (!*reply) {
            emit failed(QStringLiteral("ログインサーバーに接続できません: ") + status);
            return;
        }
        switch (lobby::classifyLoginReply(**reply, options_.programVersion)) {
            case lobby::LoginOutcome::Refused:
                emit failed(QStringLiteral("ログインできませんでした（IDまたはパスワードが違います）"));
                return;
            case lobby::LoginOutcome::TooOld:
                emit failed(QStringLiteral("サーバーがこの版を受け付けません"));
                return;
            case lobby::LoginOutcome::Accepted:
                // Only an accepted reply continues, with the member number from the reply.
                loggedIn((*reply)->member);
                return;
        }
    };
    exchange_->start(options_.loginHost, options_.loginPort,
                     protocol::encodeLoginRequest(options_.id, options_.password));
}

void ClubBot::loggedIn(std::int32_t number) {
    number_ = number;
    lobby::RoomSession::Login login;
    login.id = options_.id;
    login.password = options_.password;
    // The session expects the member number as decimal text.
    login.number = std::to_string(number);
    session_->setLogin(login);
    // Only this local copy is wiped; the session was handed the password before.
    std::fill(login.password.begin(), login.password.end(), '\0');
    enterRoom();
}

void ClubBot::enterRoom() { session_->connectTo(options_.roomHost, options_.roomPort); }

void ClubBot::connectionClosed(bool leaving) {
    if (leaving) return;
    // The games wait (their boards heard ERR2); entering again resumes them.
    emit note(QStringLiteral("部屋との接続が切れました。再入室します。"));
    // The current delay is used and the next one is doubled: 2000 ms, 4000 ms, 8000 ms and so on,
    // until 32000 ms is followed by 60000 ms.
    const std::chrono::milliseconds delay = nextDelay_;
    nextDelay_ = std::min(nextDelay_ * 2, kLongestPause);
    QTimer::singleShot(delay, this, [this] {
        // If the room was entered again by another path in the meantime, nothing is done.
        if (!session_->connected()) enterRoom();
    });
}

void ClubBot::gameWindowChanged(const QString& topicText) {
    const std::string topic = topicText.toStdString();
    lobby::Game* g = session_->games().find(topic);
    // A topic unknown to the session is ignored.
    if (!g) return;
    if (g->boardStarted) {
        // The bot has no windows: a game under way shows no conditions page, so
        // that an offer from someone else is not taken for a clash with it.
        g->form.page = lobby::GameForm::Page::None;
        g->form.visible = false;
        return;
    }
    // Offers are answered from the event loop, after the session has finished
    // handling the frame.
    QMetaObject::invokeMethod(this, [this, topic] { answerOffer(topic); }, Qt::QueuedConnection);
}

void ClubBot::answerOffer(const std::string& topic) {
    lobby::Game* g = session_->games().find(topic);
    if (!g || g->boardStarted) return;
    lobby::GameForm& f = g->form;
    // An answer is sent only when the conditions page is open, the accept action is shown and
    // enabled, and nothing is awaited yet.
    if (!f.visible || f.page != lobby::GameForm::Page::Conditions || !f.acceptShown || !f.acceptEnabled ||
        f.waiting)
        return;
    // At the limit, new offers are declined before the conditions are examined.
    if (static_cast<int>(link_->gameCount()) >= options_.maxGames) {
        session_->decline(topic);
        return;
    }
    // If the policy proposes other conditions, those replace the form's and are sent as a counter
    // offer; otherwise the offer is accepted as it stands.
    if (std::optional<lobby::Conditions> c = options_.policy.counter(f.conditions)) {
        f.conditions = *c;
        session_->sendConditions(topic);
        return;
    }
    session_->accept(topic);
}

void ClubBot::tryChallenge() {
    // Nothing happens when no target is named, the challenge was already sent, or the room is not
    // connected.
    if (options_.challenge.empty() || challengeDone_ || !session_->connected()) return;
    // A status at or above kStatusPreparing means the bot is already negotiating or playing.
    if (session_->ownStatus() >= protocol::kStatusPreparing) return;
    const lobby::RoomMembers& members = session_->members();
    const auto& rows = members.rows();
    auto it = std::find_if(rows.begin(), rows.end(),
                           [&](const lobby::MemberRow& r) { return r.name == options_.challenge; });
    // The target must be present, wishing to play, and not the bot itself.
    if (it == rows.end() || it->statusCode != protocol::kStatusWishing || it->number == session_->ownNumber()) return;
    const std::int32_t member = it->number;
    session_->challengeSelected(member);
    // The topic is built from the two member numbers and the session's game counter, to find the
    // game that challengeSelected just opened.
    const std::string topic = lobby::gameTopic(session_->ownNumber(), member, session_->gameCounter());
    lobby::Game* g = session_->games().find(topic);
    // If no conditions page opened, challengeDone_ stays false and a later call tries again.
    if (!g || g->form.page != lobby::GameForm::Page::Conditions) return;
    // The configured board size is set first, then the policy may still adjust the conditions.
    if (options_.challengeBoardSize) g->form.conditions.boardSize = *options_.challengeBoardSize;
    if (std::optional<lobby::Conditions> c = options_.policy.counter(g->form.conditions)) g->form.conditions = *c;
    session_->sendConditions(topic);
    // The flag is set only once the conditions have gone out, so the challenge is sent at most
    // once.
    challengeDone_ = true;
    emit challengeSent(qs(topic));
}

void ClubBot::fixStatus() {
    if (!session_->connected()) return;
    // With maxGames 1, one running game makes the bot full and its status becomes playing.
    // Releasing that game lets it wish to play again.
    const bool full = static_cast<int>(link_->gameCount()) >= options_.maxGames;
    const std::int32_t status = session_->ownStatus();
    // While there is room for another game the bot keeps wishing to play; a
    // negotiation in progress (対局準備) is left alone.
    if (status == protocol::kStatusPlaying && !full) session_->announceStatus(protocol::kStatusWishing);
    else if (status == protocol::kStatusWishing && full) session_->announceStatus(protocol::kStatusPlaying);
}

}  // namespace bots
