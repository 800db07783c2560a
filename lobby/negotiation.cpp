// The room session's member windows: profiles, challenges and their negotiation,
// files between members, and watching games.
#include <algorithm>
#include <cmath>

#include "lobby/boardcommands.h"
#include "lobby/gamelist.h"
#include "lobby/roomsession.h"

namespace lobby {

namespace {

// The length is passed explicitly, so the view need not end with a null character.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

const QString kInfo = QStringLiteral("情報");
const QString kPlease = QStringLiteral("お願い");
const QString kOneAtATime = QStringLiteral("一度に複数の対局申込みはできません。");
constexpr std::string_view kCancelText = "対局申込みをキャンセルします\r\n";
constexpr std::string_view kBusyText = "相手は他の方との対局準備に入りました。\r\n";
constexpr std::string_view kNotReadyText = "対局相手のパソコンで対局準備が整わなかったため、対局をキャンセルします。";
constexpr std::string_view kProfileTopic = "PROFILE";
// The whisper that reveals the file transfer button.
constexpr std::string_view kTransferWord = "MARVEN";
// Subtype of an offer that crossed one of ours.
constexpr int kSimultaneous = 99;

// The last part of a path sent by another member, with nothing that could name a
// folder: the save dialog proposes it as a plain file name.
std::string plainFileName(const std::string& name) {
    // Both slash kinds count as separators: "a\\b/c.kif" gives "c.kif"; a name with neither is
    // kept whole.
    std::size_t cut = name.find_last_of("/\\");
    std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
    // Every byte below 0x20 is dropped, e.g. a newline or tab inside the name.
    base.erase(std::remove_if(base.begin(), base.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
               base.end());
    // "." and ".." would name a folder, so they become empty and the dialog is offered no name.
    if (base == "." || base == "..") base.clear();
    return base;
}

}  // namespace

// --- Helpers --------------------------------------------------------------------------

void RoomSession::changed(const std::string& topic) { emit gameWindowChanged(qs(topic)); }

// The form is hidden and stops waiting before the game is closed, and the room window is told only
// afterwards.
void RoomSession::closeGame(const std::string& topic) {
    if (Game* g = games_.find(topic)) {
        g->form.visible = false;
        g->form.waiting = false;
    }
    games_.close(topic);
    changed(topic);
}

// The subtype tells the receiver what the message is (challenge, conditions, decline, accept,
// whisper, file) and the topic ties it to one game.
void RoomSession::toMember(std::int32_t member, std::uint8_t subtype, const std::string& topic,
                           const std::string& text) {
    protocol::ToMember frame;
    frame.target = member;
    frame.message.subtype = subtype;
    frame.message.topic = topic;
    frame.message.text = text;
    sendFrame(protocol::encode(frame));
}

// The frame always carries our own number; `value` is a small byte some subtypes use, e.g. 7 with
// kGameLast in receiveAcceptance.
void RoomSession::gameTraffic(const std::string& topic, std::uint8_t subtype, std::uint8_t value) {
    protocol::GameTraffic t;
    t.topic = topic;
    t.subtype = subtype;
    t.value = value;
    t.member = ownNumber_;
    sendFrame(protocol::encode(t));
}

// A member missing from the list gives a Side with its default name, rank label and rating.
Side RoomSession::sideOf(std::int32_t member) const {
    Side side;
    if (const MemberRow* row = members_.row(member)) {
        side.name = row->name;
        side.rankLabel = row->rank.label;
        side.rating = row->rank.rating;
    }
    return side;
}

// An empty header means the opponent has left the list; sendConditions takes that as the end of
// the offer.
std::string RoomSession::currentHeader(Game& g) {
    if (!members_.row(g.opponent)) return {};
    Conditions& c = g.form.conditions;
    c.room = room();
    // The ranks come from the member list as it stands now.
    for (std::int32_t member : {g.opponent, ownNumber_}) {
        Side s = sideOf(member);
        if (s.name == c.strongerName) c.strongerRank = s.rankLabel;
        if (s.name == c.weakerName) c.weakerRank = s.rankLabel;
    }
    return buildHeader(c);
}

void RoomSession::fillFromHeader(Game& g, std::string_view header, int subtype) {
    GameForm& f = g.form;
    // An incoming challenge while we compose our own is refused; acceptShown is set first because
    // decline only sends the cancel text when it is set.
    if (challengeComposing && subtype == protocol::member_subtype::kChallenge) {
        // Composing a challenge of our own: the offer is declined at once.
        f.acceptShown = true;
        decline(g.topic);
        return;
    }
    // Other subtypes keep the caption receiveOffer already wrote and change only the conditions
    // and acceptShown.
    f.conditions = conditionsFromHeader(room(), header);
    f.acceptShown = true;
    const std::string name = memberName(g.opponent);
    if (subtype == kSimultaneous) {
        f.sendText = "条件返信";
        f.caption = name + "さんからこの条件で同時申し込みがありました";
    } else if (subtype == protocol::member_subtype::kChallenge) {
        f.sendText = "条件返信";
        f.caption = name + "さんからこの条件で申し込みがありました";
    } else if (subtype == protocol::member_subtype::kConditions) {
        f.sendText = "条件申込み";
        f.caption = name + "さんからの返信がありました";
    }
    // Cleared on every path but the early decline, which clears it itself.
    challengeComposing = false;
}

// --- Profiles -------------------------------------------------------------------------

void RoomSession::openProfile(std::int32_t member) {
    // A member not in the list gets a hint instead of a window.
    const MemberRow* row = members_.row(member);
    if (!row) {
        emit message(kInfo, QStringLiteral("入室者一覧にて入室者を選択して下さい。"));
        return;
    }
    const bool own = member == ownNumber_;
    // Our own profile uses the fixed topic PROFILE; another member's uses the next game topic with
    // them, the same one startChallenge computes, so a challenge reuses that window.
    const std::string topic = own ? std::string(kProfileTopic) : gameTopic(ownNumber_, member, gameCounter_);
    Game& g = games_.get(topic);
    g.opponent = member;
    g.ownNumber = ownNumber_;
    // A window that is composing a challenge is left as it is rather than turned back into a
    // profile.
    if (g.form.caption == kComposingCaption) return;
    GameForm& f = g.form;
    f.challengeEnabled = false;
    // Challenging is offered only for a member wishing to play, and only while our own status is
    // below preparing.
    if (!own && row->statusCode == protocol::kStatusWishing) {
        f.conditions = proposeConditions(room(), sideOf(ownNumber_), sideOf(member));
        f.challengeEnabled = ownStatus_ < protocol::kStatusPreparing;
    }
    f.page = GameForm::Page::Profile;
    f.caption = "自己紹介";
    f.visible = true;
    changed(topic);
}

void RoomSession::closeProfile(const std::string& topic, const std::optional<std::string>& introduction) {
    // When an introduction is given it is sent as our profile before the window closes; nullopt
    // closes without sending.
    if (introduction) sendFrame(protocol::encode(protocol::OwnProfile{*introduction}));
    closeGame(topic);
}

void RoomSession::whisperFromProfile(const std::string& topic, const std::string& text) {
    Game* g = games_.find(topic);
    if (!g) return;
    protocol::ToMember frame;
    frame.target = g->opponent;
    frame.message.subtype = protocol::member_subtype::kWhisper;
    frame.message.text = text;
    sendFrame(protocol::encode(frame));
    // The whisper is sent either way; this word also shows the transfer button, in this window
    // only.
    if (text == kTransferWord) {
        g->form.transferShown = true;
        changed(topic);
    }
}

void RoomSession::sendFile(const std::string& topic, const std::string& fileName, const std::string& content) {
    Game* g = games_.find(topic);
    if (!g) return;
    // An oversized file is refused before anything is sent.
    if (content.size() > protocol::kMaxMemberFileBytes) {
        refuseFile(QStringLiteral("ファイルが大きすぎます。転送できるのは1MBまでです。"));
        return;
    }
    protocol::ToMember frame;
    frame.target = g->opponent;
    frame.message.subtype = protocol::member_subtype::kFile;
    // The receiver is sent only the last part of the name, with no folder.
    frame.message.fileName = plainFileName(fileName);
    frame.message.content = content;
    sendFrame(protocol::encode(frame));
}

void RoomSession::setMuted(std::int32_t member, bool muted) {
    // When setMuted returns false nothing is announced.
    if (!members_.setMuted(member, muted)) return;
    emit muteChanged(member, muted);
    emit membersChanged();
}

// --- Starting a challenge ---------------------------------------------------------------

void RoomSession::challengeSelected(std::int32_t member) {
    // Statuses are compared by number: preparing or anything above it means a challenge is already
    // under way.
    if (ownStatus_ >= protocol::kStatusPreparing) {
        emit message(kPlease, kOneAtATime);
        return;
    }
    // With an empty member list nothing is shown at all.
    if (members_.empty()) return;
    const MemberRow* row = members_.row(member);
    // Only a listed member who wishes to play and is not ourselves is challenged; every other case
    // falls through to a message giving the reason.
    if (row && row->statusCode == protocol::kStatusWishing && member != ownNumber_) {
        startChallenge(member, false);
        return;
    }
    QString text = QStringLiteral("入室者一覧にて対戦相手を選択して下さい。");
    // Unknown members and any other status keep the general hint.
    if (row && member == ownNumber_)
        text = QStringLiteral("選択した対局者は自分です。");
    else if (row && row->statusCode == protocol::kStatusRefusing)
        text = QStringLiteral("その方は対局する意志がありません。対局希望者を選択して下さい。");
    else if (row && row->statusCode == protocol::kStatusPlaying)
        text = QStringLiteral("その方は対局中です。対局希望者を選択して下さい。");
    else if (row && row->statusCode == protocol::kStatusWatching)
        text = QStringLiteral("その方は観戦中です。対局希望者を選択して下さい。");
    emit message(kInfo, text);
}

void RoomSession::autoChoose() {
    if (ownStatus_ >= protocol::kStatusPreparing) {
        emit message(kPlease, kOneAtATime);
        return;
    }
    // With only ourselves in the room nothing happens.
    if (members_.size() <= 1) return;
    std::vector<const MemberRow*> wishing;
    for (const MemberRow& row : members_.rows())
        if (row.statusCode == protocol::kStatusWishing) wishing.push_back(&row);
    // Fewer than two wishers returns silently.
    if (wishing.size() < 2) return;
    const int own = sideOf(ownNumber_).rating;
    // Wishers are ordered by how far their rating is from ours, ties keeping list order; e.g. with
    // our 1500 and others at 1480 and 1600 the order is us (0), 1480 (20), 1600 (100).
    std::stable_sort(wishing.begin(), wishing.end(), [own](const MemberRow* a, const MemberRow* b) {
        return std::abs(a->rank.rating - own) < std::abs(b->rank.rating - own);
    });
    // In the example index 1 is 1480, the nearest other member; when index 1 is ourselves, index 0
    // is taken instead.
    const MemberRow* chosen = wishing[1]->number == ownNumber_ ? wishing[0] : wishing[1];
    startChallenge(chosen->number, true);
}

void RoomSession::challengeFromProfile(const std::string& topic) {
    Game* g = games_.find(topic);
    if (!g) return;
    // Busy: besides the message, the profile window is closed.
    if (ownStatus_ >= protocol::kStatusPreparing) {
        emit message(kPlease, kOneAtATime);
        closeGame(topic);
        return;
    }
    GameForm& f = g->form;
    // This caption is what openProfile checks to leave the window alone.
    f.caption = std::string(kComposingCaption);
    challengeComposing = true;
    // From here on challengeSelected and autoChoose refuse, since our status is preparing.
    announceStatus(protocol::kStatusPreparing);
    f.conditions = proposeConditions(room(), sideOf(ownNumber_), sideOf(g->opponent));
    f.page = GameForm::Page::Conditions;
    f.acceptShown = false;
    f.sendEnabled = true;
    f.sendText = "条件申込み";
    f.visible = true;
    changed(topic);
}

void RoomSession::startChallenge(std::int32_t member, bool composingCaption) {
    // Side windows are hidden before the conditions window is shown.
    emit hideSideWindows();
    announceStatus(protocol::kStatusPreparing);
    // The same counter-based topic openProfile uses, so a profile window of this member becomes
    // the conditions window.
    const std::string topic = gameTopic(ownNumber_, member, gameCounter_);
    Game& g = games_.get(topic);
    g.opponent = member;
    g.ownNumber = ownNumber_;
    challengeComposing = true;
    GameForm& f = g.form;
    f.conditions = proposeConditions(room(), sideOf(ownNumber_), sideOf(member));
    f.page = GameForm::Page::Conditions;
    f.sendText = "条件申込み";
    f.acceptShown = false;
    f.sendEnabled = true;
    // The transfer button is hidden again even if the profile whisper revealed it.
    f.transferShown = false;
    f.atRoomCorner = true;
    // Only autoChoose asks for the composing caption here.
    if (composingCaption) f.caption = std::string(kComposingCaption);
    f.visible = true;
    changed(topic);
}

void RoomSession::conditionsEdited(const std::string& topic) {
    Game* g = games_.find(topic);
    if (!g) return;
    // Changed conditions must be sent back before anyone accepts them.
    g->form.acceptEnabled = false;
    changed(topic);
}

// --- Offers and answers ---------------------------------------------------------------------

void RoomSession::sendConditions(const std::string& topic) {
    Game* g = games_.find(topic);
    if (!g) return;
    std::string header = currentHeader(*g);
    // Opponent gone: nothing is sent, the form stays, and our status returns to wishing.
    if (header.empty()) {
        announceStatus(protocol::kStatusWishing);
        return;
    }
    // Our first offer goes as a challenge; once fillFromHeader has cleared the flag, replies go as
    // conditions.
    toMember(g->opponent,
             challengeComposing ? protocol::member_subtype::kChallenge : protocol::member_subtype::kConditions,
             topic, header);
    // receiveAcceptance acts only on a game that is still waiting, so this marks the one offer
    // that may be accepted.
    g->form.waiting = true;
    g->form.visible = false;
    changed(topic);
}

void RoomSession::withdraw(const std::string& topic) {
    Game* g = games_.find(topic);
    if (!g) return;
    // Withdrawing always sends the cancel text, unlike decline.
    toMember(g->opponent, protocol::member_subtype::kDecline, topic, std::string(kCancelText));
    // A board is closed only when one was started and a link exists.
    if (g->boardStarted && link_) link_->closeTopic(topic);
    closeGame(topic);
    announceStatus(protocol::kStatusWishing);
    // The cancelled traffic is sent after the game is closed and our status is back to wishing.
    gameTraffic(topic, protocol::game_subtype::kCancelled);
    challengeComposing = false;
}

void RoomSession::decline(const std::string& topic) {
    Game* g = games_.find(topic);
    if (!g) return;
    // The cancel text goes only when an offer from the other side was on screen.
    if (g->form.acceptShown) toMember(g->opponent, protocol::member_subtype::kDecline, topic, std::string(kCancelText));
    announceStatus(protocol::kStatusWishing);
    if (g->boardStarted && link_) link_->closeTopic(topic);
    closeGame(topic);
    challengeComposing = false;
}

void RoomSession::accept(const std::string& topic) {
    Game* g = games_.find(topic);
    if (!g) return;
    GameForm& f = g->form;
    f.sendEnabled = false;
    // The counter moves on before the board starts, so the next game with the same member gets a
    // new topic.
    ++gameCounter_;
    f.waiting = false;
    // A board that fails to start turns the acceptance into a decline, so the other side is told.
    if (!launchBoard(topic)) {
        decline(topic);
        return;
    }
    g->boardStarted = true;
    f.visible = false;
    g->spectator = false;
    emit hideRoomWindow();
    const std::string header = currentHeader(*g);
    const Conditions& c = f.conditions;
    // The stronger player plays white: if our name is the stronger name we register as white and
    // the opponent as black, otherwise the reverse.
    const bool ownIsWhite = ownRecord_.name == c.strongerName;
    protocol::RegisterGame reg;
    reg.topic = topic;
    reg.roomKind = static_cast<std::uint8_t>(room());
    reg.header = header;
    reg.black = ownIsWhite ? g->opponent : ownNumber_;
    reg.white = ownIsWhite ? ownNumber_ : g->opponent;
    sendFrame(protocol::encode(reg));
    // The acceptance itself carries no text; the topic names the game.
    toMember(g->opponent, protocol::member_subtype::kAccept, topic, {});
    announceStatus(protocol::kStatusPlaying);
    g->header = header;
    g->whiteName = c.strongerName;
    g->blackName = c.weakerName;
    // The board is opened with the header followed by our colour tag.
    sendToBoard(topic, openCommand(ownRecord_.name, header + std::string(ownColourTag(ownRecord_.name, c.strongerName))));
    f.caption = header;
    challengeComposing = false;
    changed(topic);
}

void RoomSession::receiveOffer(const protocol::FromMember& frame) {
    emit hideSideWindows();
    const std::int32_t sender = frame.sender;
    const std::string& topic = frame.message.topic;
    int subtype = frame.message.subtype;
    if (subtype == protocol::member_subtype::kChallenge) {
        // Crossed offers: for the same sender and topic, a sender numbered below us has theirs
        // kept as simultaneous; a sender above us is dropped while our conditions page is shown.
        // E.g. with us as 20, sender 10 goes on and sender 30 is dropped.
        for (Game* w : games_.open()) {
            const bool conditionsShown = w->form.page == GameForm::Page::Conditions;
            if (w->opponent == sender && w->topic == topic) {
                if (sender < ownNumber_) {
                    subtype = kSimultaneous;
                } else if (conditionsShown) {
                    return;  // our own offer crossed theirs; theirs gives way
                }
                continue;
            }
            // Another game's conditions page on screen means we are busy: the sender is declined
            // with the busy text.
            if (conditionsShown) {
                toMember(sender, protocol::member_subtype::kDecline, topic, std::string(kBusyText));
                return;
            }
        }
    }
    // An existing window is hidden before it is filled again.
    if (Game* existing = games_.find(topic)) existing->form.visible = false;
    // A sender who has left the list is ignored, and our status is not changed.
    if (!members_.row(sender)) return;
    // Preparing is announced only when it is not already our status.
    if (ownStatus_ != protocol::kStatusPreparing) announceStatus(protocol::kStatusPreparing);
    Game& g = games_.get(topic);
    g.opponent = sender;
    g.ownNumber = ownNumber_;
    GameForm& f = g.form;
    f.waiting = false;
    emit messageSound();
    f.acceptEnabled = true;
    f.sendEnabled = true;
    const std::string name = memberName(sender);
    if (subtype == kSimultaneous)
        f.caption = name + "さんと同時に対局申込みがありました。";
    else if (subtype == protocol::member_subtype::kChallenge)
        f.caption = name + "さんから対局申込みがありました。";
    else
        f.caption = name + "さんから対局条件の返信がありました。";
    f.page = GameForm::Page::Conditions;
    f.visible = true;
    // fillFromHeader may decline and close the game, so it is looked up again before the room
    // window is told.
    fillFromHeader(g, frame.message.text, subtype);
    if (games_.find(topic)) changed(topic);
}

void RoomSession::receiveAcceptance(const protocol::FromMember& frame) {
    const std::string& topic = frame.message.topic;
    // The counter moves on before the check, so even an ignored acceptance changes the next topic.
    ++gameCounter_;
    emit hideSideWindows();
    challengeComposing = false;
    Game* g = games_.find(topic);
    // Only a game we sent conditions for and still wait on is started.
    if (!g || !g->form.waiting) return;
    // Our status becomes playing before the board is tried, whatever the outcome.
    announceStatus(protocol::kStatusPlaying);
    g->form.waiting = false;
    g->spectator = false;
    if (launchBoard(topic)) {
        g->boardStarted = true;
        g->form.visible = false;
        emit hideRoomWindow();
        const std::string header = currentHeader(*g);
        const Conditions& c = g->form.conditions;
        g->header = header;
        g->whiteName = c.strongerName;
        g->blackName = c.weakerName;
        sendToBoard(topic,
                    openCommand(ownRecord_.name, header + std::string(ownColourTag(ownRecord_.name, c.strongerName))));
        g->form.caption = header;
        // The value 7 goes with kGameLast only after the board has started.
        gameTraffic(topic, protocol::game_subtype::kGameLast, 7);
    } else {
        // Failure: the board is told the connection is lost and the opponent gets the not-ready
        // decline.
        sendToBoard(topic, kConnectionLostCommand);
        toMember(g->opponent, protocol::member_subtype::kDecline, topic, std::string(kNotReadyText));
    }
    changed(topic);
}

void RoomSession::receiveDecline(const protocol::FromMember& frame) {
    const std::string& topic = frame.message.topic;
    emit hideSideWindows();
    // The sender's text is shown in the chat in the notice colour.
    emit chatLine({ChatSegment{frame.message.text, ChatColor::Notice, 0}});
    // A watching member keeps that status; anyone else returns to wishing.
    if (ownStatus_ != protocol::kStatusWatching) announceStatus(protocol::kStatusWishing);
    if (Game* g = games_.find(topic)) {
        if (g->boardStarted) {
            sendToBoard(topic, kConnectionLostCommand);
            // The game will not be played: its board, waiting for a start that
            // never comes, is asked to close rather than left on the screen.
            if (link_) link_->closeTopic(topic);
        }
        closeGame(topic);
    }
    // The cancelled traffic is sent even when no window existed for the topic.
    gameTraffic(topic, protocol::game_subtype::kCancelled);
    challengeComposing = false;
}

// --- Watching ---------------------------------------------------------------------------------

void RoomSession::requestGameList() {
    // Only a refusing or wishing member may watch; preparing, playing and watching are refused.
    if (ownStatus_ != protocol::kStatusRefusing && ownStatus_ != protocol::kStatusWishing) {
        emit message(kInfo, QStringLiteral("対局準備中は観戦できません！"));
        return;
    }
    // The server is asked only when some member in the list is playing.
    const bool anyPlaying = std::any_of(members_.rows().begin(), members_.rows().end(),
                                        [](const MemberRow& r) { return r.statusCode == protocol::kStatusPlaying; });
    if (!anyPlaying) {
        emit message(kInfo, QStringLiteral("対局は行われていません"));
        return;
    }
    sendFrame(protocol::encode(protocol::GameListRequest{}));
}

void RoomSession::onGameList(const protocol::GameList& frame) {
    // Old rows are cleared even when the new list is empty, so a stale list is never shown.
    gameListRows_.clear();
    if (frame.games.empty()) {
        emit message(kInfo, QStringLiteral("対局は行われていません"));
        return;
    }
    for (const protocol::GameListEntry& game : frame.games) gameListRows_.push_back(gameListRow(game));
    emit gameListReady();
}

void RoomSession::watch(const std::string& topic) {
    if (topic.empty()) return;
    // The entry for the topic is made ready before the server is asked, so onWatchStart works on
    // it.
    games_.get(topic);
    protocol::GameTraffic t;
    t.topic = topic;
    t.subtype = protocol::game_subtype::kWatch;
    t.member = ownNumber_;
    sendFrame(protocol::encode(t));
}

void RoomSession::onWatchStart(const protocol::WatchStart& frame) {
    Game& g = games_.get(frame.topic);
    emit hideRoomWindow();
    launchBoard(frame.topic);  // the watch goes on as if the board had started
    g.boardStarted = true;
    g.spectator = true;
    // The guest command carries the frame's value and header with our name.
    sendToBoard(frame.topic, guestCommand(frame.value, ownRecord_.name, frame.header));
    // Watching is announced only after the board has been given the game.
    announceStatus(protocol::kStatusWatching);
}

// --- Files ------------------------------------------------------------------------------------

void RoomSession::onServerFile(const protocol::ServerFile& frame) {
    // The content is handed on as raw bytes, unchanged.
    emit serverFileReceived(QByteArray::fromStdString(frame.content));
}

}  // namespace lobby
