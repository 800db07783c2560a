/*
 * Runs one room connection. It opens the socket and sends the entry frame. It turns server frames,
 * which the client's frame parser hands to the onX callbacks, into member-list changes, chat lines
 * and signals. It relays game traffic between the server and board programs reached through a
 * BoardLink. While connected, a one-second timer checks the watchdog, which each non-empty read
 * resets, and calls releaseOne on the games. A single-shot timer batches name cache writes.
 * closeHandling is the shared path for a closed or timed-out connection. The member's own number,
 * record and status come from the member list and later change frames.
 */
#include "lobby/roomsession.h"

#include <algorithm>

#include "lobby/boardcommands.h"
#include "lobby/net/sockh2.h"
#include "shared/protocol/wire.h"
#include "shared/text/sjis.h"

namespace lobby {

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The command log keeps the most recent lines only.
constexpr std::size_t kCommandLogLines = 5000;

}  // namespace

RoomSession::RoomSession(NameCache& names, Watchdog::TimeSource clock, QObject* parent)
    : QObject(parent), names_(names), watchdog_(std::move(clock)) {
    // The one-second tick is started on connection and stopped whenever the connection is closed
    // or dropped.
    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &RoomSession::tick);
    // This timer is single-shot and started only when idle, so a burst of name updates is written
    // 500 ms after its first entry.
    cacheTimer_ = new QTimer(this);
    cacheTimer_->setSingleShot(true);
    cacheTimer_->setInterval(500);
    connect(cacheTimer_, &QTimer::timeout, this, [this] { names_.flush(); });
}

RoomSession::~RoomSession() {
    if (cacheTimer_->isActive()) names_.flush();
    setLink(nullptr);
    // The frame handler is cleared before the client is deleted, so it no longer points at this
    // session.
    if (client_) {
        client_->frames().setHandler(nullptr);
        delete client_;
    }
}

void RoomSession::setLogin(const Login& login) {
    // The old password's bytes are overwritten with zeros before the new login replaces them.
    std::fill(login_.password.begin(), login_.password.end(), '\0');
    login_ = login;
}

void RoomSession::setRoom(Room room) { members_.setRoom(room); }

void RoomSession::setLink(BoardLink* link) {
    // The old link's callbacks are cleared so that a replaced link stops calling into this
    // session.
    if (link_) {
        link_->onRecv = nullptr;
        link_->onDisconnect = nullptr;
    }
    link_ = link;
    if (!link_) return;
    link_->onRecv = [this](const std::string& topic, const std::string& payload) { boardReceived(topic, payload); };
    link_->onDisconnect = [this](const std::string& topic, int noo) { boardDisconnected(topic, noo); };
}

// --- The connection ------------------------------------------------------------------

bool RoomSession::connected() const {
    return client_ && client_->state() == net::TServerToClientH::State::Connected;
}

void RoomSession::connectTo(const QString& host, const QString& port) {
    // A previous client is released, and deleted later by the event loop, before a new one is
    // made.
    if (client_) releaseConnection();
    client_ = new net::TClientH(this);
    client_->hostText = host;
    client_->portText = port;
    client_->frames().setHandler(this);
    client_->OnConnect = [this](net::TServerToClientH*) { onConnected(); };
    client_->OnRead = [this](net::TServerToClientH*, const char* bytes, int count) { onRead(bytes, count); };
    client_->OnClose = [this](net::TServerToClientH*) { closeHandling(); };
    client_->Connect();
}

void RoomSession::onConnected() {
    timer_->start();
    client_->SendStream("777");
    watchdog_.touch();
    protocol::EnterRoom enter;
    enter.id = std::string(protocol::trimmed(login_.id));
    enter.password = std::string(protocol::trimmed(login_.password));
    enter.member = credentialNumber();
    sendFrame(protocol::encode(enter));
    // The local copy of the password is zeroed once its frame has been sent.
    std::fill(enter.password.begin(), enter.password.end(), '\0');
    chatEnabled_ = true;
    members_.clear();
    emit membersChanged();
    emit connectionOpened();
}

void RoomSession::onRead(const char* bytes, int count) {
    if (!client_) return;
    // Only a non-empty read resets the watchdog, but every read is fed to the frame parser.
    if (count > 0) watchdog_.touch();
    client_->frames().feed(std::string_view(bytes, static_cast<std::size_t>(count)));
}

void RoomSession::sendFrame(std::string_view frame) {
    if (client_) client_->SendStream(frame);
}

void RoomSession::announceStatus(std::int32_t status) { sendFrame(protocol::encode(protocol::OwnStatus{status})); }

bool RoomSession::sendRoomChat(const std::string& typed) {
    if (!chatEnabled_) return false;
    // typedChatLine builds the line with the member's own name. An empty result, or a frame that
    // cannot be encoded, sends nothing and returns false.
    std::string line = typedChatLine(ownRecord_.name, typed);
    if (line.empty()) return false;
    auto frame = protocol::encodeTextFrame(protocol::to_server::kRoomChat, line);
    if (!frame) return false;
    sendFrame(*frame);
    return true;
}

void RoomSession::releaseConnection() {
    if (!client_) return;
    net::TClientH* old = client_;
    // client_ is cleared first, so connected() and sendFrame treat the session as disconnected at
    // once.
    client_ = nullptr;
    old->frames().setHandler(nullptr);
    old->OnConnect = nullptr;
    old->OnRead = nullptr;
    old->OnClose = nullptr;
    // Never freed inside its own event: the release runs from the event loop.
    QMetaObject::invokeMethod(this, [old] { delete old; }, Qt::QueuedConnection);
}

void RoomSession::closeHandling() {
    timer_->stop();
    releaseConnection();
    chatEnabled_ = false;
    // Every board program waits: its game may go on after a reconnection.
    for (Game* g : games_.open()) sendToBoard(g->topic, kConnectionLostCommand);
    // leaveFlag_ tells receivers whether the member asked to leave (set by the first leave) or the
    // connection was lost.
    emit connectionClosed(leaveFlag_);
}

// Does the same as closeHandling but silently: boards get no notice and no connectionClosed signal
// is emitted.
void RoomSession::dropConnection() {
    timer_->stop();
    releaseConnection();
    chatEnabled_ = false;
}

// The first leave while connected only sends the leave frame and sets leaveFlag_, and the later
// close runs closeHandling through OnClose. When not connected, closeHandling runs at once.
void RoomSession::leave() {
    if (connected()) {
        if (!leaveFlag_) {
            leaveFlag_ = true;
            sendFrame(protocol::encode(protocol::LeaveRoom{}));
            return;
        }
        // A second 退室: the socket is shut down. No event follows a close made
        // here, so the close handling runs at once.
        client_->Close();
    }
    closeHandling();
}

void RoomSession::tick() {
    // The watchdog counts only while connected, and its expiry is handled like a closed
    // connection.
    if (connected() && watchdog_.expired()) {
        closeHandling();
        return;
    }
    games_.releaseOne();
}

void RoomSession::scheduleNameCacheFlush() {
    // Entries come in bursts; the file is written once per burst, not once per member.
    if (!cacheTimer_->isActive()) cacheTimer_->start();
}

// Falls back from the room list to the name cache, then to the number itself, giving for example
// "1234".
std::string RoomSession::memberName(std::int32_t number) const {
    if (const MemberRow* row = members_.row(number)) return row->name;
    if (auto cached = names_.name(number)) return *cached;
    return std::to_string(number);
}

std::int32_t RoomSession::credentialNumber() const {
    // A number field that does not parse gives 0.
    return protocol::parseInt32(protocol::trimmed(login_.number)).value_or(0);
}

// --- Room frames ----------------------------------------------------------------------

void RoomSession::onFrameType(std::uint8_t type) {
    if (showFrameTypes_) emit chatLine({ChatSegment{std::to_string(type) + "\r\n", ChatColor::Text, 0}});
}

void RoomSession::onAdminReply(const protocol::AdminReply& frame) { emit adminReply(qs(frame.text)); }

void RoomSession::onMemberEntered(const protocol::MemberEntered& frame) {
    // addEntered updates an already listed member in place, and the list is then re-sorted by the
    // last column used.
    members_.addEntered(frame.record);
    emit chatLine(noticeLine(enteredNotice(frame.record.name)));
    names_.put(frame.record.number, frame.record.name);
    scheduleNameCacheFlush();
    members_.resort();
    emit membersChanged();
}

void RoomSession::onMemberList(const protocol::MemberList& frame) {
    // A full list replaces everything: the chat is cleared, every row is rebuilt, and the rows are
    // then sorted by rank.
    emit chatCleared();
    members_.clear();
    for (const protocol::MemberRecord& record : frame.members) {
        members_.addListed(record);
        names_.put(record.number, record.name);
        // The last record (the member's own) decides.
        administrator_ = record.name == protocol::kAdministratorName;
    }
    scheduleNameCacheFlush();
    ownNumber_ = frame.ownNumber;
    // The last record is taken as the member's own, and an empty list keeps the previous record.
    if (!frame.members.empty()) ownRecord_ = frame.members.back();
    // Entering announces the wishing status and clears leaveFlag_, so a later leave again sends
    // the leave frame first.
    announceStatus(protocol::kStatusWishing);
    leaveFlag_ = false;
    members_.sort(SortColumn::Rank);
    // Back in the room after a lost connection: the games whose opponent is still
    // known go on where they stopped.
    for (Game* g : games_.open()) {
        // A game with opponent -1 is not resumed. That value is set when GameLast came back, or
        // when the start frame named no other player.
        if (g->opponent == -1) continue;
        protocol::GameTraffic t;
        t.topic = g->topic;
        t.subtype = protocol::game_subtype::kCommand;
        t.text = std::string(kReconnectText);
        sendFrame(protocol::encode(t));
    }
    emit membersChanged();
    emit roomEntered();
}

void RoomSession::onMemberLeft(const protocol::MemberLeft& frame) {
    const MemberRow* row = members_.row(frame.member);
    if (!row) return;
    emit chatLine(noticeLine(leftNotice(row->name)));
    // The name was read before this removal because row points into the list.
    members_.remove(frame.member);
    members_.resort();
    emit membersChanged();
    // The opponent of a game left: its board program waits for the opponent; a
    // negotiation without a board program ends.
    for (Game* g : games_.open()) {
        if (g->opponent != frame.member) continue;
        if (g->boardStarted)
            sendToBoard(g->topic, kOpponentGoneCommand);
        else
            games_.close(g->topic);
        // The own status returns to wishing only when it is at or below preparing, not while
        // playing or watching.
        if (ownStatus_ <= protocol::kStatusPreparing) announceStatus(protocol::kStatusWishing);
        challengeComposing = false;
    }
}

void RoomSession::onMemberChanged(const protocol::MemberChanged& frame) {
    members_.update(frame.record);
    if (frame.record.number == ownNumber_) ownRecord_ = frame.record;
    members_.resort();
    emit membersChanged();
}

void RoomSession::onStatusChanged(const protocol::StatusChanged& frame) {
    if (!members_.setStatus(frame.member, frame.status)) return;
    if (frame.member == ownNumber_) ownStatus_ = frame.status;
    emit membersChanged();
}

void RoomSession::onFromMember(const protocol::FromMember& frame) {
    switch (frame.message.subtype) {
        case protocol::member_subtype::kWhisper:
            emit chatLine(whisperLine(formatChatTime(frame.time), memberName(frame.sender), frame.message.text));
            break;
        case protocol::member_subtype::kNotice:
            emit message(QStringLiteral("情報"), qs(frame.message.text));
            break;
        case protocol::member_subtype::kChallenge:
        case protocol::member_subtype::kConditions:
            receiveOffer(frame);
            break;
        case protocol::member_subtype::kDecline:
            receiveDecline(frame);
            break;
        case protocol::member_subtype::kAccept:
            receiveAcceptance(frame);
            break;
        case protocol::member_subtype::kFile:
            emit fileReceived(qs(memberName(frame.sender)), qs(frame.message.fileName),
                              QByteArray::fromStdString(frame.message.content));
            break;
        default:
            break;
    }
}

void RoomSession::onAnnouncement(const protocol::Announcement& frame) {
    emit chatLine(noticeLine(frame.text));
    const std::string command = chatSysCommand(frame.text);
    for (Game* g : games_.open()) sendToBoard(g->topic, command);
}

void RoomSession::onRoomChat(const protocol::RoomChat& frame) {
    const MemberRow* row = members_.row(frame.sender);
    // Chat from an unlisted or muted sender is dropped before the alert word is checked.
    if (!row || row->muted) return;
    if (matchesAlertWord(frame.line, alertWord_)) emit alert();
    emit chatLine(roomChatLine(formatChatTime(frame.time), frame.line));
}

void RoomSession::onUnknownFrame(std::uint8_t, std::size_t, const std::string& text) {
    emit message(QStringLiteral("情報"), qs(text));
}

void RoomSession::onConnectionLost(std::int32_t) { closeHandling(); }

// --- Games: server to board -------------------------------------------------------

void RoomSession::onGameStart(const protocol::GameStart& frame) {
    emit hideRoomWindow();
    // The login's number is preferred, and 0 (not given or unparsable) falls back to the number
    // from the member list.
    const std::int32_t own = credentialNumber() ? credentialNumber() : ownNumber_;
    std::int32_t opponent = -1;
    // The last player whose number differs from own becomes the opponent; if none differs,
    // opponent stays -1.
    for (std::int32_t p : frame.players)
        if (p != own) opponent = p;
    Game* g = games_.find(frame.topic);
    // A start for an unknown topic makes a new player game and launches its board. Both names are
    // taken from the header: white is the stronger player and black the weaker.
    if (!g) {
        g = &games_.get(frame.topic);
        g->spectator = false;
        launchBoard(frame.topic);  // the game goes on as if it had started
        g->boardStarted = true;
        g->form.conditions = conditionsFromHeader(room(), frame.header);
        g->whiteName = g->form.conditions.strongerName;
        g->blackName = g->form.conditions.weakerName;
        g->header = frame.header;
    }
    g->ownNumber = own;
    g->opponent = opponent;
    sendToBoard(frame.topic, startCommand(frame.colour, frame.header));
    announceStatus(protocol::kStatusPlaying);
}

void RoomSession::onGameMove(const protocol::GameMove& frame) {
    if (games_.find(frame.topic)) sendToBoard(frame.topic, moveCommand(frame.text));
}

void RoomSession::onGameCommand(const protocol::GameCommand& frame) {
    if (games_.find(frame.topic)) sendToBoard(frame.topic, frame.text);
}

void RoomSession::onGameChat(const protocol::GameChat& frame) {
    if (!games_.find(frame.topic)) return;
    sendToBoard(frame.topic,
                chatCommand(frame.fromSpectator, formatChatTime(frame.time), memberName(frame.sender), frame.text));
}

void RoomSession::onGameOver(const protocol::GameOver& frame) {
    Game* g = games_.find(frame.topic);
    if (!g) return;
    g->resultState = kGameOverOnServer;
    sendToBoard(frame.topic, kEndGameCommand);
}

void RoomSession::onGameRecord(const protocol::GameRecord& frame) {
    Game* g = games_.find(frame.topic);
    if (!g) return;
    // A spectator's board gets the record to replay, while a player's board opens it with a tag
    // for the member's colour placed in front.
    if (g->spectator) {
        sendToBoard(frame.topic, guestResendCommand(frame.text));
    } else {
        std::string text(ownColourTag(ownRecord_.name, g->whiteName));
        text += frame.text;
        sendToBoard(frame.topic, openCommand(ownRecord_.name, text));
    }
}

// --- Games: board to server -------------------------------------------------------

bool RoomSession::launchBoard(const std::string& topic) {
    if (!link_ || boardProgram_.empty()) return false;
    return link_->launch(boardProgram_, topic);
}

void RoomSession::sendToBoard(const std::string& topic, std::string_view command) {
    // CHATSYS commands are not logged. Every other command is split into lines and appended, and
    // the oldest lines beyond 5000 are dropped.
    if (!command.starts_with("CHATSYS")) {
        for (std::string& line : splitCommandLines(command)) commandLog_.push_back(std::move(line));
        while (commandLog_.size() > kCommandLogLines) commandLog_.pop_front();
    }
    if (link_) link_->send(topic, sjis::fromUtf8(command));
}

void RoomSession::boardReceived(const std::string& topic, const std::string& payload) {
    // get creates an entry for an unknown topic, and a game already over ignores further board
    // commands.
    Game& g = games_.get(topic);
    if (g.over()) return;
    BoardCommand command = readBoardCommand(topic, sjis::toUtf8(payload));
    std::string out;
    switch (command.kind) {
        case BoardCommand::Kind::GameLast:
            // Without a traffic subtype the result is not booked, and the traffic is still
            // forwarded below.
            if (!command.traffic.subtype) break;
            // Only the member's own games count in the record: a watcher's board
            // reports the result of a game this member did not play.
            if (!g.spectator) {
                bookResult(ownRecord_, room(), command.resultWord);
                // The updated own record frame goes before the game traffic, in the same send.
                protocol::append(out, protocol::OwnRecord{ownRecord_});
            }
            g.opponent = -1;
            break;
        case BoardCommand::Kind::RetryGame: {
            // The retry value is flipped between 0 and 1: a board reporting 0 gets RE[1] added to
            // the header, and 1 gives RE[0].
            g.replayValue = command.retryValue ^ 1;
            std::string game = g.header + "RE[" + std::to_string(g.replayValue) + "]";
            command.traffic.text = game;
            protocol::append(out, command.traffic);
            // The retry frame is sent here and the board reopens the game with the new header; the
            // return skips the common send below.
            sendFrame(out);
            std::string text(ownColourTag(ownRecord_.name, g.whiteName));
            text += game;
            sendToBoard(topic, openCommand(ownRecord_.name, text));
            return;
        }
        default:
            break;
    }
    protocol::append(out, command.traffic);
    sendFrame(out);
}

void RoomSession::boardDisconnected(const std::string& topic, int noo) {
    // A command found its board gone: the link reports the board's end as soon
    // as it sees it, and that report closes the game like any closed board. The
    // lobby and its other games go on.
    if (noo == -1) return;
    emit showRoomWindow();
    if (connected()) announceStatus(protocol::kStatusWishing);
    Game* g = games_.find(topic);
    // The server is told that the board closed only while connected and only for a game not
    // already over. The game is closed locally either way.
    if (g && connected() && !g->over()) {
        protocol::GameTraffic t;
        t.topic = topic;
        t.subtype = protocol::game_subtype::kBoardClosed;
        sendFrame(protocol::encode(t));
    }
    games_.close(topic);
}

bool RoomSession::gamesInProgress() {
    // Only games with an opponent and a started board count, so negotiations and finished games do
    // not.
    for (Game* g : games_.open())
        if (g->opponent != -1 && g->boardStarted) return true;
    return false;
}

}  // namespace lobby
