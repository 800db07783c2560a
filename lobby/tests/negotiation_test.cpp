// Challenges without windows: the proposal from two ratings, the game headers,
// the watch list rows, and the negotiation between two sessions' messages on a
// stand-in room server.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "lobby/conditions.h"
#include "lobby/gamelist.h"
#include "lobby/roomsession.h"
#include "lobby/tests/lobbyfixture.h"
#include "shared/protocol/framereader.h"
#include "shared/text/sjis.h"

namespace lobby {
namespace {

using lobbytest::FakeRoom;
using lobbytest::waitUntil;

// ----- Proposal and headers ------------------------------------------------------------

TEST(Conditions, ProposalFromTheRatings) {
    // Each case gives both ratings, the expected handicap index, the Go komi index, and whether
    // the own member ends up the stronger one, who takes White in the header.
    struct Case {
        Room room;
        int own, opponent;
        int handicap;
        int komi;  // Go only
        bool ownStronger;
    } cases[] = {
        {Room::Go, 200, 175, 2, 29, true},    // d = 25: ３子, komi ４目半
        {Room::Go, 100, 100, 0, 31, true},    // even, ５目半, a tie makes the own member White
        {Room::Go, 100, 160, 3, 9, false},    // d = 60, capped at 47: ４子, 逆コミ  ５目半
        {Room::Go, 111, 100, 0, 9, true},     // d = 11: no stones, komi 5.5 - 11: 逆コミ  ５目半
        {Room::Go, 112, 100, 1, 31, true},    // d = 12: ２子 with ５目半
        {Room::Shogi, 100, 91, 0, 31, true},  // d = 9: 平手
        {Room::Shogi, 100, 90, 1, 31, true},  // d = 10: 香落ち
        {Room::Shogi, 300, 100, 6, 31, true}, // d = 200: 四枚落ち
        {Room::Shogi, 100, 229, 5, 31, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.own) + " vs " + std::to_string(c.opponent));
        // The rank texts are the same in every case, so only the ratings decide the proposal. The
        // own member is passed first.
        Conditions got = proposeConditions(c.room, {"me", "初段", c.own}, {"you", "1級", c.opponent});
        EXPECT_EQ(got.handicap, c.handicap);
        if (c.room == Room::Go) {
            // Komi is an index into komiItems counted in half points from kKomiNone at 20. So 29
            // is 4.5, 31 is 5.5 and 9 is -5.5, as the labels below and the header's KM values
            // show.
            EXPECT_EQ(got.komi, c.komi);
            EXPECT_EQ(got.boardSize, 19);
        }
        EXPECT_EQ(got.strongerName, c.ownStronger ? "me" : "you");
    }
    EXPECT_EQ(komiItems()[29], "４目半");
    EXPECT_EQ(komiItems()[9], "逆コミ  ５目半");
    EXPECT_EQ(komiItems()[0], "逆コミ１０目");
    EXPECT_EQ(komiItems()[19], "逆コミ  半目");
    EXPECT_EQ(komiItems()[20], "なし");
    EXPECT_EQ(komiItems()[41], "１０目半");
    // Time index 0 is 20 minutes, written as TM[1200]. Reading TM[1800] as 1 and TM[3000] as 3
    // shows 10-minute steps at the start of the list.
    EXPECT_EQ(timeItems().front(), "２０分");
    EXPECT_EQ(timeItems().back(), "５時間");
    EXPECT_EQ(timeItems().size(), 29u);
}

TEST(Conditions, ShogiNameLinesFollowTheHandicap) {
    // A gap of 5 points proposes an even game and a gap of 20 proposes a handicap, and that choice
    // flips which name firstLine returns.
    Conditions even = proposeConditions(Room::Shogi, {"strong", "二段", 100}, {"weak", "1級", 95});
    EXPECT_EQ(even.firstLine(), "weak");   // an even game: the weaker moves first
    Conditions odds = proposeConditions(Room::Shogi, {"strong", "二段", 100}, {"weak", "1級", 80});
    EXPECT_EQ(odds.firstLine(), "strong");  // a handicap game: the stronger moves first
}

TEST(Conditions, HeadersOnEachBoard) {
    // alice at 200 against bob at 175 is the d = 25 case. Handicap index 2 writes HA[3] and komi
    // index 29 writes KM[4.5]. The weaker player takes PB, and time index 0 writes 1200 seconds to
    // BL, WL and TM.
    Conditions c = proposeConditions(Room::Go, {"alice", "三段", 200}, {"bob", "初段", 175});
    EXPECT_EQ(buildHeader(c),
              ";FF[4]PB[bob]PW[alice]BR[1d]WR[3d]BO[60]WO[60]OB[5]OW[5]HA[3]AP[alice vs bob]SZ[19]KM[4.5]"
              "BL[1200]WL[1200]TM[1200]");
    // On 9 and 13 boards the header writes no stones and 5.5 komi, whatever the proposal held.
    for (int size : {9, 13}) {
        c.boardSize = size;
        std::string h = buildHeader(c);
        EXPECT_NE(h.find("HA[0]"), std::string::npos) << size;
        EXPECT_NE(h.find("KM[5.5]"), std::string::npos) << size;
        EXPECT_NE(h.find("SZ[" + std::to_string(size) + "]"), std::string::npos);
    }
    c.boardSize = 19;
    c.handicap = 0;
    c.komi = kKomiNone;
    EXPECT_NE(buildHeader(c).find("HA[0]"), std::string::npos);
    EXPECT_NE(buildHeader(c).find("KM[0]"), std::string::npos);
    // kKomiNone - 6 is six half points below none, which is written as KM[-3].
    c.komi = kKomiNone - 6;
    EXPECT_NE(buildHeader(c).find("KM[-3]"), std::string::npos);

    // The Shogi header uses FF[0], writes the handicap by its name and leaves out SZ and KM.
    Conditions s = proposeConditions(Room::Shogi, {"alice", "三段", 200}, {"bob", "初段", 175});
    EXPECT_EQ(buildHeader(s),
              ";FF[0]PB[bob]PW[alice]BR[1d]WR[3d]BO[60]WO[60]OB[5]OW[5]HA[香落ち]AP[alice vs bob]"
              "BL[1200]WL[1200]TM[1200]");
}

TEST(Conditions, ANameCannotAddPropertiesToTheHeader) {
    // The name tries to close the PW value and add HA[9]. The brackets come back full-width, so
    // reading the header finds no handicap. Equal ratings make the own member the stronger one
    // here.
    Conditions c = proposeConditions(Room::Go, {"x]HA[9", "三段", 200}, {"bob", "初段", 200});
    Conditions back = conditionsFromHeader(Room::Go, buildHeader(c));
    EXPECT_EQ(back.handicap, 0);
    EXPECT_EQ(back.strongerName, "x］HA［9");
}

TEST(Conditions, ReadBackFromAHeader) {
    struct Case {
        Room room;
        std::string header;
        // Each case gives a header and the fields it should read as. For example, HA[3] reads as
        // index 2, KM[4.5] as 29, OB[3] as 3 periods, BO[90] as 2 and TM[3000] as 3. A missing OB
        // reads as 5 periods, missing BO and TM read as 0, and a missing SZ reads as 19.
        int handicap, komi, size, periods, byoyomi, time;
    } cases[] = {
        {Room::Go, ";FF[4]PB[b]PW[w]HA[3]SZ[19]KM[4.5]OB[3]BO[90]TM[3000]", 2, 29, 19, 3, 2, 3},
        {Room::Go, ";FF[4]PB[b]PW[w]HA[0]SZ[13]KM[5.5]", 0, 31, 13, 5, 0, 0},
        {Room::Go, ";FF[4]PB[b]PW[w]KM[]", 0, 20, 19, 5, 0, 0},  // NULL komi counts as none
        {Room::Go, ";FF[4]HA[99]KM[900]OB[-4]BO[100000]TM[-1]", 8, 41, 19, 0, 3, 0},  // clamped to the lists
        {Room::Shogi, ";FF[0]PB[b]PW[w]HA[飛香落ち]BO[30]", 4, 31, 19, 5, 0, 0},
        {Room::Shogi, ";FF[0]PB[b]PW[w]HA[十枚落ち]", 0, 31, 19, 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        Conditions got = conditionsFromHeader(c.room, c.header);
        EXPECT_EQ(got.handicap, c.handicap);
        if (c.room == Room::Go) {
            EXPECT_EQ(got.komi, c.komi);
            EXPECT_EQ(got.boardSize, c.size);
        }
        EXPECT_EQ(got.periods, c.periods);
        EXPECT_EQ(got.byoyomi, c.byoyomi);
        EXPECT_EQ(got.time, c.time);
    }
    // BR and WR codes are turned back into labels, so WR[3d] gives 三段 for alice, the White player.
    Conditions go = conditionsFromHeader(Room::Go, ";FF[4]PB[bob]PW[alice]BR[1d]WR[3d]");
    EXPECT_EQ(go.strongerName, "alice");
    EXPECT_EQ(go.firstLine(), "alice");  // the first line of the Go page is always White
    EXPECT_EQ(go.strongerRank, "三段");
    // The larger member number comes first, then the smaller one with the last argument appended.
    // This matches IGO9_40 for dave 4 and erin 9 below.
    EXPECT_EQ(gameTopic(4, 31, 2), "IGO31_42");
}

// ----- Watch list rows ----------------------------------------------------------------------

TEST(GameList, RowsFromHeaderAndState) {
    // A row joins the topic, Black's name and rank label, White's name and rank label, the seconds
    // used and the move number. The seconds are the header's BL minus the state's BL: 1800 - 1500
    // = 300s. A state value above the header's gives 0s, never a negative value.
    struct Case {
        std::string header, state, row;
    } cases[] = {
        {";FF[4]PB[bob]BR[1d]PW[alice]WR[3d]BL[1800]", "BL[1500]NM[42]", "T,bob,初段,alice,三段,300s,42"},
        {";FF[4]PB[bob]BR[1d]PW[alice]WR[3d]BL[1800]", "BL[1900]NM[3]", "T,bob,初段,alice,三段,0s,3"},
        {";FF[4]PB[bob]PW[alice]", "", "T,bob,,alice,,0s,"},
    };
    for (const Case& c : cases) EXPECT_EQ(gameListRow({"T", c.header, c.state}), c.row);
    // A name holding a comma spreads over two cells.
    EXPECT_EQ(gameListCells("T,b,ob,初段").size(), 4u);
}

// ----- Negotiation between a session and a raw member ------------------------------------------

using Received = lobbytest::ReceivedFrame;
using lobbytest::RecordingLink;

// Each test connects a RoomSession to a FakeRoom on a local port and plays the server's side by
// sending encoded frames. What the session sent is read through room_.frames(). Board launches and
// the texts sent to boards are read from link_.
class Negotiation : public ::testing::Test {
protected:
    void SetUp() override {
        // The name cache sits in the fixture's own temporary folder, so tests do not share one
        // file.
        names_ = std::make_unique<NameCache>(std::filesystem::path(temp_.path().toStdString()) / "gotemp.ini");
        session_ = std::make_unique<RoomSession>(*names_, Watchdog::TimeSource{});
        session_->setLink(&link_);
        session_->setBoardProgram("/opt/board/TokiGo");
        session_->setLogin({"dave", "secret", "4"});
    }

    // dave (4, rating 200) enters with erin (9, 175) and frank (12, 300, refusing).
    void enter(std::int32_t ownNumber = 4) {
        session_->setRoom(Room::Go);
        session_->connectTo(QStringLiteral("127.0.0.1"), QString::number(room_.port()));
        // Waits until the session's first bytes, which start with "777", have reached the room,
        // and only then answers with the member list.
        ASSERT_TRUE(waitUntil([&] { return room_.received().startsWith("777"); }));
        // The list's last value names the session's own record. frank's status 6 makes him a
        // member who refuses games.
        room_.send(protocol::encode(protocol::MemberList{{lobbytest::memberRecord(9, "erin", 175),
                                                          lobbytest::memberRecord(12, "frank", 300, 6),
                                                          lobbytest::memberRecord(ownNumber, "dave", 200)},
                                                         ownNumber}));
        ASSERT_TRUE(waitUntil([&] { return session_->members().size() == 3; }));
        // Entry ends with the own status at 7, which every test starts from.
        setOwnStatus(7);
    }

    // The server's echo of a status change.
    void setOwnStatus(std::int32_t status) {
        // The test changes the own status only through this echo, and waits until the session
        // reports the new value before going on.
        room_.send(protocol::encode(protocol::StatusChanged{session_->ownNumber(), status}));
        ASSERT_TRUE(waitUntil([&] { return session_->ownStatus() == status; }));
    }

    std::vector<Received> frames() { return room_.frames(); }

    // Waits for the next frame of `type` after the first `from` frames.
    std::optional<Received> waitFrame(std::uint8_t type, std::size_t from, std::size_t* at = nullptr) {
        std::optional<Received> found;
        waitUntil([&] {
            auto f = frames();
            for (std::size_t i = from; i < f.size(); ++i)
                if (f[i].type == type) {
                    found = f[i];
                    if (at) *at = i;
                    return true;
                }
            return false;
        });
        return found;
    }

    // Returns nullopt when no ToMember frame arrives in time or its payload fails to decode.
    std::optional<protocol::ToMember> waitToMember(std::size_t from, std::size_t* at = nullptr) {
        auto f = waitFrame(protocol::to_server::kToMember, from, at);
        if (!f) return std::nullopt;
        protocol::ToMember m;
        if (!protocol::decode({f->type, f->payload}, m)) return std::nullopt;
        return m;
    }

    void offer(std::int32_t from, std::uint8_t subtype, const std::string& topic, const std::string& header) {
        // Delivers a member message with this subtype, topic and text as if it came from member
        // from. It carries a fixed time value and two empty trailing fields.
        room_.send(protocol::encode(protocol::FromMember{from, 45000.5, {subtype, topic, header, "", ""}}));
    }

    // Members are destroyed in reverse order of declaration. session_ therefore goes first, while
    // the name cache, room, link and temporary folder it uses still exist.
    QTemporaryDir temp_;
    std::unique_ptr<NameCache> names_;
    FakeRoom room_;
    RecordingLink link_;
    std::unique_ptr<RoomSession> session_;
};

TEST_F(Negotiation, EntryChecksOfTheChallengeCommand) {
    enter();
    // The spy records each message signal, and argument 1 holds the text checked below.
    QSignalSpy messages(session_.get(), &RoomSession::message);
    struct Case {
        std::int32_t member;
        QString text;
    } cases[] = {
        {12, QStringLiteral("その方は対局する意志がありません。対局希望者を選択して下さい。")},
        {4, QStringLiteral("選択した対局者は自分です。")},
        {0, QStringLiteral("入室者一覧にて対戦相手を選択して下さい。")},
    };
    // frank (12) refuses games, 4 is dave himself, and 0 means that nobody is selected. Each case
    // gives exactly one message.
    for (const Case& c : cases) {
        messages.clear();
        session_->challengeSelected(c.member);
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.front().at(1).toString(), c.text);
    }
    // At status 8 a second challenge is refused with its own message.
    setOwnStatus(8);
    messages.clear();
    session_->challengeSelected(9);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.front().at(1).toString(), QStringLiteral("一度に複数の対局申込みはできません。"));
}

TEST_F(Negotiation, AChallengeAcceptedByTheOpponentStartsTheBoard) {
    enter();
    // Challenging erin opens a conditions form under IGO9_40: erin's number, then dave's, then a
    // trailing 0.
    session_->challengeSelected(9);
    const std::string topic = "IGO9_40";
    Game* g = session_->games().find(topic);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(session_->challengeComposing);
    EXPECT_EQ(g->form.page, GameForm::Page::Conditions);
    EXPECT_EQ(g->form.sendText, "条件申込み");
    EXPECT_FALSE(g->form.acceptShown);
    session_->sendConditions(topic);
    auto sent = waitToMember(0);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->target, 9);
    EXPECT_EQ(sent->message.subtype, protocol::member_subtype::kChallenge);
    EXPECT_EQ(sent->message.topic, topic);
    // dave's 200 against erin's 175 makes dave White, so erin is written as PB.
    EXPECT_TRUE(sent->message.text.starts_with(";FF[4]PB[erin]PW[dave]BR[")) << sent->message.text;
    EXPECT_TRUE(g->form.waiting);

    // erin accepts: the board starts and is opened with the header.
    offer(9, protocol::member_subtype::kAccept, topic, "");
    // erin's accept launches the board under the topic and raises gameCounter to 1.
    ASSERT_TRUE(waitUntil([&] { return !link_.launched.empty(); }));
    EXPECT_EQ(link_.launched[0], topic);
    EXPECT_EQ(session_->gameCounter(), 1);
    ASSERT_EQ(link_.to(topic).size(), 1u);
    // The board gets a single OPEN text with dave's name and the header. It ends with PL[W]
    // because dave plays White.
    EXPECT_TRUE(link_.to(topic)[0].starts_with("OPEN\r\ndave\r\n;FF[4]PB[erin]PW[dave]"));
    EXPECT_TRUE(link_.to(topic)[0].ends_with("PL[W]"));
    EXPECT_FALSE(g->spectator);
    // After opening the board, the session sends a GameTraffic frame of subtype kGameLast with
    // value 7.
    auto ready = waitFrame(protocol::to_server::kGameTraffic, 0);
    ASSERT_TRUE(ready);
    protocol::GameTraffic t;
    ASSERT_TRUE(protocol::decode({ready->type, ready->payload}, t));
    EXPECT_EQ(t.subtype, protocol::game_subtype::kGameLast);
    EXPECT_EQ(t.value, 7);
}

TEST_F(Negotiation, AcceptingAnOfferRegistersTheGameBeforeAnsweringIt) {
    enter();
    const std::string topic = "IGO9_40";
    offer(9, protocol::member_subtype::kChallenge, topic,
          ";FF[4]PB[erin]PW[dave]BR[1k]WR[1d]OB[5]OW[5]BO[60]WO[60]HA[2]SZ[19]KM[0.5]BL[1800]WL[1800]TM[1800]");
    ASSERT_TRUE(waitUntil([&] { return session_->games().find(topic) != nullptr; }));
    Game* g = session_->games().find(topic);
    // A received offer opens the form with a caption naming the sender, the reply button text and
    // the accept button.
    EXPECT_EQ(g->form.caption, "erinさんからこの条件で申し込みがありました");
    EXPECT_EQ(g->form.sendText, "条件返信");
    EXPECT_TRUE(g->form.acceptShown);
    // The offer's HA[2] reads as handicap index 1, KM[0.5] as komi index 21 and TM[1800] as time
    // index 1.
    EXPECT_EQ(g->form.conditions.handicap, 1);
    EXPECT_EQ(g->form.conditions.komi, 21);
    EXPECT_EQ(g->form.conditions.time, 1);
    session_->accept(topic);
    std::size_t regAt = 0, acceptAt = 0;
    // regAt and acceptAt keep the frame indexes, so the two frames can be compared by order.
    auto reg = waitFrame(protocol::to_server::kRegisterGame, 0, &regAt);
    auto answer = waitToMember(0, &acceptAt);
    ASSERT_TRUE(reg && answer);
    EXPECT_LT(regAt, acceptAt) << "frame 21 goes before the acceptance";
    EXPECT_EQ(answer->message.subtype, protocol::member_subtype::kAccept);
    protocol::RegisterGame r;
    ASSERT_TRUE(protocol::decode({reg->type, reg->payload}, r));
    // The registration takes Black and White from the header: erin (9) as PB and dave (4) as PW.
    EXPECT_EQ(r.black, 9);
    EXPECT_EQ(r.white, 4);
    EXPECT_EQ(r.roomKind, protocol::kRoomGo);
    // Accepting also launches the board once, and the first text sent to it ends with PL[W].
    EXPECT_EQ(link_.launched, std::vector<std::string>{topic});
    EXPECT_TRUE(link_.sent.at(0).second.ends_with("PL[W]"));
}

TEST_F(Negotiation, AWithdrawalAfterTheBoardStartedClosesThatBoard) {
    enter();
    const std::string topic = "IGO9_40";
    offer(9, protocol::member_subtype::kChallenge, topic, ";FF[4]PB[erin]PW[dave]");
    ASSERT_TRUE(waitUntil([&] { return session_->games().find(topic) != nullptr; }));
    session_->accept(topic);
    ASSERT_EQ(link_.launched, std::vector<std::string>{topic});
    // erin's decline arrives after accept has started dave's board. The session drops the game,
    // sends ERR2 to that board and asks the link to close it.
    offer(9, protocol::member_subtype::kDecline, topic, "対局申込みをキャンセルします\r\n");
    ASSERT_TRUE(waitUntil([&] { return session_->games().find(topic) == nullptr; }));
    EXPECT_EQ(link_.to(topic).back(), "ERR2\r\n");
    EXPECT_EQ(link_.closeRequests, std::vector<std::string>{topic});
}

TEST_F(Negotiation, AFileLargerThanTheClubCarriesIsRefusedBeforeSending) {
    enter();
    session_->openProfile(9);
    QSignalSpy messages(session_.get(), &RoomSession::message);
    // The file is one byte over kMaxMemberFileBytes, and the session answers with one message.
    session_->sendFile("IGO9_40", "big.bin", std::string(protocol::kMaxMemberFileBytes + 1, 'x'));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.front().at(1).toString(), QStringLiteral("ファイルが大きすぎます。転送できるのは1MBまでです。"));
}

TEST_F(Negotiation, ABoardThatFailsToStartDeclinesTheOffer) {
    enter();
    // failLaunch makes the recorded link report the launch as failed.
    link_.failLaunch = true;
    const std::string topic = "IGO9_40";
    offer(9, protocol::member_subtype::kChallenge, topic, ";FF[4]PB[erin]PW[dave]");
    ASSERT_TRUE(waitUntil([&] { return session_->games().find(topic) != nullptr; }));
    session_->accept(topic);
    // The failed start turns the accept into a decline with the cancel text, and the game is
    // dropped.
    auto declined = waitToMember(0);
    ASSERT_TRUE(declined);
    EXPECT_EQ(declined->message.subtype, protocol::member_subtype::kDecline);
    EXPECT_EQ(declined->message.text, "対局申込みをキャンセルします\r\n");
    EXPECT_EQ(session_->games().find(topic), nullptr);
}

TEST_F(Negotiation, SimultaneousOffersGiveTheLargerNumberTheCaption) {
    // dave is 40 here, larger than erin's 9: erin's crossing offer becomes simultaneous.
    enter(40);
    session_->challengeSelected(9);
    // With dave's 40 above erin's 9, the topic puts 40 first: IGO40_90.
    const std::string topic = "IGO40_90";
    session_->sendConditions(topic);
    // erin's offer on the same topic crosses dave's. As the larger number, dave takes it as a
    // simultaneous offer, gets the accept button and stops waiting.
    offer(9, protocol::member_subtype::kChallenge, topic, ";FF[4]PB[erin]PW[dave]");
    ASSERT_TRUE(waitUntil([&] { return session_->games().find(topic)->form.acceptShown; }));
    Game* g = session_->games().find(topic);
    EXPECT_EQ(g->form.caption, "erinさんからこの条件で同時申し込みがありました");
    EXPECT_FALSE(g->form.waiting);
}

TEST_F(Negotiation, TheSmallerNumberDropsACrossingOffer) {
    enter(4);  // smaller than erin's 9
    session_->challengeSelected(9);
    const std::string topic = "IGO9_40";
    session_->sendConditions(topic);
    QSignalSpy sounds(session_.get(), &RoomSession::messageSound);
    QSignalSpy lines(session_.get(), &RoomSession::chatLine);
    // With the smaller number, dave ignores erin's crossing offer: his form keeps waiting and no
    // sound is raised.
    offer(9, protocol::member_subtype::kChallenge, topic, ";FF[4]PB[dave]PW[erin]");
    // A whisper after it marks that the offer was handled.
    offer(9, protocol::member_subtype::kWhisper, "", "marker");
    // Frames are handled in order, so once the whisper's chat line appears, the offer sent before
    // it has been processed.
    ASSERT_TRUE(waitUntil([&] { return lines.count() == 1; }));
    EXPECT_TRUE(session_->games().find(topic)->form.waiting);
    EXPECT_EQ(sounds.count(), 0);
}

TEST_F(Negotiation, AnOfferWhilePreparingWithSomeoneElseIsAnsweredBusy) {
    enter();
    session_->challengeSelected(9);
    // While the form for erin is open, frank's offer on his own topic is answered with a decline
    // that carries the busy text.
    offer(12, protocol::member_subtype::kChallenge, "IGO12_40", ";FF[4]PB[dave]PW[frank]");
    auto busy = waitToMember(0);
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->target, 12);
    EXPECT_EQ(busy->message.subtype, protocol::member_subtype::kDecline);
    EXPECT_EQ(busy->message.text, "相手は他の方との対局準備に入りました。\r\n");
}

TEST_F(Negotiation, DeclinesAndWithdrawals) {
    enter();
    // Withdrawing from the waiting window.
    session_->challengeSelected(9);
    session_->sendConditions("IGO9_40");
    std::size_t n = 0;
    // n receives the index of dave's challenge, and one past it makes the next wait skip that
    // frame and find the withdrawal.
    ASSERT_TRUE(waitToMember(0, &n));
    ++n;
    session_->withdraw("IGO9_40");
    auto withdrawn = waitToMember(n);
    ASSERT_TRUE(withdrawn);
    EXPECT_EQ(withdrawn->message.subtype, protocol::member_subtype::kDecline);
    EXPECT_EQ(withdrawn->message.text, "対局申込みをキャンセルします\r\n");
    // The withdrawal also sends a GameTraffic frame after the decline, removes the game and clears
    // challengeComposing.
    auto cancelled = waitFrame(protocol::to_server::kGameTraffic, n);
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(session_->games().find("IGO9_40"), nullptr);
    EXPECT_FALSE(session_->challengeComposing);

    // A decline received: its text goes to the chat display, the window closes.
    QSignalSpy lines(session_.get(), &RoomSession::chatLine);
    session_->challengeSelected(9);
    session_->sendConditions("IGO9_40");
    // A decline from erin closes the form and shows its text as one chat line coloured Notice.
    offer(9, protocol::member_subtype::kDecline, "IGO9_40", "対局申込みをキャンセルします\r\n");
    ASSERT_TRUE(waitUntil([&] { return session_->games().find("IGO9_40") == nullptr; }));
    ASSERT_GE(lines.count(), 1);
    auto line = lines.back().front().value<ChatLine>();
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(line[0].color, ChatColor::Notice);

    // キャンセル on an open offer answers with a decline; without one it does not.
    offer(9, protocol::member_subtype::kChallenge, "IGO9_41", ";FF[4]PB[erin]PW[dave]");
    ASSERT_TRUE(waitUntil([&] { return session_->games().find("IGO9_41") != nullptr; }));
    session_->decline("IGO9_41");
    // The first ToMember frame with topic IGO9_41 must be a decline, since dave sent no challenge
    // on that topic.
    ASSERT_TRUE(waitUntil([&] {
        for (const Received& r : frames()) {
            protocol::ToMember m;
            if (r.type == protocol::to_server::kToMember && protocol::decode({r.type, r.payload}, m) &&
                m.message.topic == "IGO9_41")
                return m.message.subtype == protocol::member_subtype::kDecline;
        }
        return false;
    }));
}

TEST_F(Negotiation, ProfilesOpenUnderTheirTopics) {
    enter();
    // The own profile uses the topic PROFILE and has no challenge button. Other profiles use the
    // game topic and enable it only for members who do not refuse games.
    session_->openProfile(4);
    Game* own = session_->games().find("PROFILE");
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(own->form.challengeEnabled);
    session_->openProfile(12);  // refusing: 対戦 disabled
    EXPECT_FALSE(session_->games().find("IGO12_40")->form.challengeEnabled);
    session_->openProfile(9);
    EXPECT_TRUE(session_->games().find("IGO9_40")->form.challengeEnabled);
    // Editing the own introduction and closing sends it once.
    std::size_t n = 0;
    // Closing the own profile with a text sends it in a kOwnProfile frame and removes the form.
    session_->closeProfile("PROFILE", std::string("よろしくお願いします"));
    auto intro = waitFrame(protocol::to_server::kOwnProfile, n);
    ASSERT_TRUE(intro);
    EXPECT_EQ(session_->games().find("PROFILE"), nullptr);
    // The hidden word reveals the transfer button after being whispered.
    session_->whisperFromProfile("IGO9_40", "MARVEN");
    EXPECT_TRUE(session_->games().find("IGO9_40")->form.transferShown);
    auto whisper = waitToMember(n);
    ASSERT_TRUE(whisper);
    EXPECT_EQ(whisper->message.subtype, protocol::member_subtype::kWhisper);
    EXPECT_EQ(whisper->message.text, "MARVEN");
}

TEST_F(Negotiation, WatchingAsksOnlyWhenFree) {
    enter();
    QSignalSpy messages(session_.get(), &RoomSession::message);
    // With no member at status 9, the request is answered at once with a message.
    session_->requestGameList();  // nobody plays
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.back().at(1).toString(), QStringLiteral("対局は行われていません"));
    // frank moves to status 9, which counts as a game in progress.
    room_.send(protocol::encode(protocol::StatusChanged{12, 9}));
    ASSERT_TRUE(waitUntil([&] { return session_->members().row(12)->statusCode == 9; }));
    // At own status 8 the request gives a message instead of a frame.
    setOwnStatus(8);
    session_->requestGameList();
    EXPECT_EQ(messages.back().at(1).toString(), QStringLiteral("対局準備中は観戦できません！"));
    setOwnStatus(7);
    // n is taken before the call, so the wait finds the request frame that this call sent.
    std::size_t n = frames().size();
    session_->requestGameList();
    ASSERT_TRUE(waitFrame(protocol::to_server::kGameListRequest, n));

    QSignalSpy ready(session_.get(), &RoomSession::gameListReady);
    // The list holds one game. Its row reads header and state as gameListRow does, with empty
    // ranks because the header has no BR or WR.
    room_.send(protocol::encode(protocol::GameList{{{"IGO12_90", ";FF[4]PB[erin]PW[frank]BL[1800]", "BL[1500]NM[42]"}}}));
    ASSERT_TRUE(waitUntil([&] { return ready.count() == 1; }));
    EXPECT_EQ(session_->gameListRows(), std::vector<std::string>{"IGO12_90,erin,,frank,,300s,42"});
    session_->watch("IGO12_90");
    // WatchStart carries the topic, the record and a number. The board gets GUEST, that number,
    // dave's name and the record, each ended by CR LF, and the game is marked as spectator.
    room_.send(protocol::encode(protocol::WatchStart{"IGO12_90", ";FF[4]PB[erin]PW[frank];B[PD]", 3}));
    ASSERT_TRUE(waitUntil([&] { return !link_.sent.empty(); }));
    EXPECT_EQ(link_.sent[0].second, "GUEST\r\n3\r\ndave\r\n;FF[4]PB[erin]PW[frank];B[PD]\r\n");
    EXPECT_TRUE(session_->games().find("IGO12_90")->spectator);
}

}  // namespace
}  // namespace lobby
