// The game service over real sockets: a game from the offer to its booked
// result, spectators, what players and others may send, results read from the
// game itself, a restart and a lost connection in mid-game.
#include "server/tests/serverfixture.h"

#include <QTest>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>

namespace club::test {
namespace {

using namespace protocol;
namespace gs = game_subtype;

// Builds a Go header with both players at 3d, komi 6.5 and 1200 seconds on each clock. The BL/WL
// values here are why a fresh game is listed as "NM[0]BL[1200]WL[1200]".
std::string goHeader(const std::string& black, const std::string& white, int size = 19) {
    return ";FF[4]PB[" + black + "]PW[" + white + "]BR[3d]WR[3d]BO[30]WO[30]OB[5]OW[5]HA[0]AP[" + white + " vs " +
           black + "]SZ[" + std::to_string(size) + "]KM[6.5]BL[1200]WL[1200]TM[1200]";
}

// Builds a Shogi header with the same field layout as the Go header, but with FF[0], 1k ranks, and
// no board size or komi.
std::string shogiHeader(const std::string& black, const std::string& white) {
    return ";FF[0]PB[" + black + "]PW[" + white + "]BR[1k]WR[1k]BO[30]WO[30]OB[5]OW[5]HA[平手]AP[" + white +
           " vs " + black + "]BL[1200]WL[1200]TM[1200]";
}

// A Go move as the lobby sends it: ";" before the board's node.
std::string goMove(char colour, const std::string& point, int number, int bl, int wl, int capB = 0, int capW = 0) {
    // For example, goMove('B', "PD", 1, 1190, 1200) gives
    // ";;B[PD]NM[1]BL[1190]WL[1200]OB[5]OW[5]C[0,0,0,0]". The first two numbers in C are the
    // capture counts that the Go result cases vary.
    return std::string(";;") + colour + "[" + point + "]NM[" + std::to_string(number) + "]BL[" + std::to_string(bl) +
           "]WL[" + std::to_string(wl) + "]OB[5]OW[5]C[" + std::to_string(capB) + "," + std::to_string(capW) +
           ",0,0]";
}

// Encodes one game traffic frame. Only watch requests use member; they pass the spectator's own
// number.
std::string traffic(const std::string& topic, std::uint8_t subtype, const std::string& text = {},
                    std::uint8_t value = 0, std::int32_t member = 0) {
    GameTraffic t;
    t.topic = topic;
    t.subtype = subtype;
    t.text = text;
    t.value = value;
    t.member = member;
    return encode(t);
}

// A member in the room together with the record the member list showed on entry, which claim()
// builds its reported record from.
struct Player {
    std::unique_ptr<RawClient> client;
    std::int32_t number = 0;
    MemberRecord own;  // as the member list showed it
    // Lets tests write black->sendBytes(...) directly on the client.
    RawClient* operator->() { return client.get(); }
};

class GameTest : public ServerTest {
protected:
    // Four members are registered. Only the first two play in topic_; the other two act as
    // spectator or outsider depending on the test.
    void SetUp() override {
        ServerTest::SetUp();
        blackNo_ = addMember("taro", "pw1", "太郎");
        whiteNo_ = addMember("hana", "pw2", "花子");
        watcherNo_ = addMember("jiro", "pw3", "次郎");
        outsiderNo_ = addMember("saburo", "pw4", "三郎");
        topic_ = topicFor(blackNo_, whiteNo_, 1);
    }

    // The larger number comes first, so the order of a and b does not matter. The counter is
    // appended straight after the smaller number. For example, members 7 and 3 with counter 1 give
    // "IGO7_31".
    static std::string topicFor(std::int32_t a, std::int32_t b, int counter) {
        return "IGO" + std::to_string(std::max(a, b)) + "_" + std::to_string(std::min(a, b)) + std::to_string(counter);
    }

    // The last entry of the member list received on entering is taken as this member's own record.
    // If the list is empty, own stays default-constructed.
    Player enter(const std::string& id, const std::string& password, std::int32_t number, Game game = Game::Go) {
        Player p;
        MemberList list;
        p.client = enterRoom(id, password, number, game, &list);
        p.number = number;
        if (!list.members.empty()) p.own = list.members.back();
        return p;
    }

    // As the lobbies do it: the acceptor (White here) registers the game and
    // tells the challenger, whose board starts on that; both boards say they
    // are ready.
    void startGame(Player& black, Player& white, const std::string& topic, const std::string& header,
                   std::uint8_t roomKind = kRoomGo) {
        // The registration, the acceptance and White's ready go out in a single write, so the
        // server handles them in that order.
        ToMember accept;
        accept.target = black.number;
        accept.message.subtype = member_subtype::kAccept;
        accept.message.topic = topic;
        white->sendBytes(encode(RegisterGame{topic, roomKind, header, black.number, white.number}) +
                         encode(accept) + traffic(topic, gs::kReady));
        // Black sends ready only after the acceptance has arrived. Both players must then get
        // STARTGAME. A failed ASSERT here returns only from this helper, not from the test.
        auto accepted = black->waitDecoded<FromMember>(from_server::kFromMember);
        ASSERT_TRUE(accepted);
        ASSERT_EQ(accepted->message.subtype, member_subtype::kAccept);
        black->sendBytes(traffic(topic, gs::kReady));
        for (Player* p : {&black, &white}) expectCommand(*p, topic, "STARTGAME");
    }

    void expectCommand(Player& p, const std::string& topic, const std::string& text) {
        // Takes the next game command that arrives and checks both its topic and its text. The
        // failure message names the member so a missing command can be traced.
        auto got = p->waitDecoded<GameCommand>(from_server::kGameCommand);
        ASSERT_TRUE(got) << "no command \"" << text << "\" for member " << p.number;
        EXPECT_EQ(got->topic, topic);
        EXPECT_EQ(got->text, text);
    }

    // The own record after a game as the lobby sends it (type 13), then the
    // result frame (22/1): `wins`, `losses` and `rating` added to the record
    // the member list showed.
    void claim(Player& p, const std::string& topic, int wins, int losses, int rating, std::uint8_t value,
               Game game = Game::Go) {
        // Example: a Go record "3,2" with rating 200, claimed with wins 1, losses 0 and rating 1,
        // becomes "4,2" and 201. A record that cannot be parsed counts as 0,0. Both frames go out
        // in a single write.
        MemberRecord r = p.own;
        std::string& text = game == Game::Go ? r.goRecord : r.shogiRecord;
        std::int32_t& points = game == Game::Go ? r.goRating : r.shogiRating;
        auto wl = parseWinsLosses(text).value_or(WinsLosses{});
        text = formatWinsLosses({wl.wins + wins, wl.losses + losses});
        points += rating;
        std::string out = encode(OwnRecord{r});
        out += traffic(topic, gs::kGameLast, {}, value);
        p->sendBytes(out);
    }

    // Frames from one member are handled in order: once its game chat line is
    // back at `observer`, everything it sent before has been dealt with. Other
    // chat lines met on the way are returned.
    std::vector<std::string> barrier(Player& sender, Player& observer, const std::string& topic,
                                     bool spectator = false) {
        // The counter is shared by every barrier in the process, so each barrier line is unique
        // and a leftover line from an earlier barrier cannot end this one.
        static int n = 0;
        const std::string text = "barrier " + std::to_string(++n);
        sender->sendBytes(traffic(topic, gs::kChat, text));
        std::vector<std::string> others;
        // The sender gets its own line back too; it is taken off there as well.
        std::vector<Player*> readers{&observer};
        // When the sender is also the observer, the line is only read once.
        if (&sender != &observer) readers.push_back(&sender);
        for (Player* p : readers) {
            for (;;) {
                // Spectator lines and player lines arrive as different message types, so the
                // caller must say which kind the sender is.
                auto line = (*p)->waitDecoded<GameChat>(spectator ? from_server::kSpectatorChat
                                                                  : from_server::kPlayerChat);
                EXPECT_TRUE(line) << "barrier lost";
                // The loop ends on this barrier's own text, or on a timeout after recording a
                // failure, so a lost line does not hang the test.
                if (!line || line->text == text) break;
                // Other lines are collected only at the observer. Tests use an empty result to
                // show that an earlier chat line was dropped.
                if (p == &observer) others.push_back(line->text);
            }
        }
        return others;
    }

    // As above through the room chat, for a member who is not in the game.
    void roomBarrier(Player& sender, Player& observer, const std::string& name) {
        // Uses its own counter, so the "name >sync n" lines never repeat. The name is the display
        // name that the sender's room chat line starts with.
        static int n = 0;
        const std::string line = name + " >sync " + std::to_string(++n);
        sender->sendBytes(encode(RoomChatLine{line}));
        for (;;) {
            auto got = observer->waitDecoded<RoomChat>(from_server::kRoomChat);
            ASSERT_TRUE(got) << "room barrier lost";
            if (got->line == line) return;
        }
    }

    // Opens the server's database read-only, next to the running server. The result is "?" when
    // the file cannot be opened or the topic has no game row, which keeps it apart from "" (no
    // result yet) and "-" (called off).
    std::string resultOf(const std::string& topic) {
        std::string path = (std::filesystem::path(dir_.path().toStdString()) / "data" / kDatabaseFileName).string();
        sqlite3* db = nullptr;
        std::string out = "?";
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* s = nullptr;
            // A topic can have more than one row, for example after a replay, so the highest id
            // (the latest row) is taken.
            sqlite3_prepare_v2(db, "SELECT result FROM games WHERE topic = ?1 ORDER BY id DESC LIMIT 1", -1, &s,
                               nullptr);
            sqlite3_bind_text(s, 1, topic.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(s) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
        return out;
    }

    // Reads the standing from the server's own store, not from any message.
    GameStanding standing(std::int32_t number, Game game = Game::Go) {
        return server_->store()->findByNumber(number)->standing(game);
    }

    std::int32_t blackNo_ = 0, whiteNo_ = 0, watcherNo_ = 0, outsiderNo_ = 0;
    std::string topic_;
};

TEST_F(GameTest, AFullGameFromTheOfferIsRelayedAndBookedOnce) {
    Player black = enter("taro", "pw1", blackNo_);
    Player white = enter("hana", "pw2", whiteNo_);
    Player watcher = enter("jiro", "pw3", watcherNo_);
    const std::string header = goHeader("太郎", "花子");

    // Offer and acceptance travel as member messages; the acceptor registers first.
    ToMember offer;
    // The challenge carries the header as its text, and the challenged member must receive it
    // unchanged.
    offer.target = whiteNo_;
    offer.message.subtype = member_subtype::kChallenge;
    offer.message.topic = topic_;
    offer.message.text = header;
    black->sendBytes(encode(offer));
    auto got = white->waitDecoded<FromMember>(from_server::kFromMember);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->message.text, header);
    ToMember accept;
    accept.target = blackNo_;
    accept.message.subtype = member_subtype::kAccept;
    accept.message.topic = topic_;
    // White registers the game before accepting, so the game exists on the server before Black's
    // board starts.
    white->sendBytes(encode(RegisterGame{topic_, kRoomGo, header, blackNo_, whiteNo_}) + encode(accept));
    got = black->waitDecoded<FromMember>(from_server::kFromMember);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->message.subtype, member_subtype::kAccept);
    // The challenger's board has started (value 7): no result.
    black->sendBytes(traffic(topic_, gs::kGameLast, {}, 7));

    // STARTGAME once both boards are ready, not before.
    white->sendBytes(traffic(topic_, gs::kReady));
    // The barrier proves White's ready has been handled. Black must still have no command, because
    // STARTGAME waits for both boards.
    barrier(white, black, topic_);
    EXPECT_FALSE(black->has(from_server::kGameCommand));
    black->sendBytes(traffic(topic_, gs::kReady));
    expectCommand(black, topic_, "STARTGAME");
    expectCommand(white, topic_, "STARTGAME");

    watcher->sendBytes(encode(GameListRequest{}));
    auto list = watcher->waitDecoded<GameList>(from_server::kGameList);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->games.size(), 1u);
    EXPECT_EQ(list->games[0].topic, topic_);
    EXPECT_EQ(list->games[0].header, header);
    EXPECT_EQ(list->games[0].state, "NM[0]BL[1200]WL[1200]");

    watcher->sendBytes(traffic(topic_, gs::kWatch, {}, 0, watcherNo_));
    ASSERT_TRUE(watcher->waitFor(from_server::kWatchStart));

    // The move numbers and clocks go up from one move to the next. Each move is relayed only to
    // the opponent.
    const std::string m1 = goMove('B', "PD", 1, 1190, 1200), m2 = goMove('W', "DP", 2, 1190, 1185);
    black->sendBytes(traffic(topic_, gs::kMove, m1));
    auto move = white->waitDecoded<GameMove>(from_server::kGameMove);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->topic, topic_);
    EXPECT_EQ(move->text, m1);
    white->sendBytes(traffic(topic_, gs::kMove, m2));
    move = black->waitDecoded<GameMove>(from_server::kGameMove);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->text, m2);  // its own move did not come back

    // A player's chat line reaches both boards as type 24.
    white->sendBytes(traffic(topic_, gs::kChat, "よろしく"));
    for (Player* p : {&black, &white}) {
        auto line = (*p)->waitDecoded<GameChat>(from_server::kPlayerChat);
        ASSERT_TRUE(line);
        EXPECT_FALSE(line->fromSpectator);
        EXPECT_EQ(line->sender, whiteNo_);
        EXPECT_EQ(line->text, "よろしく");
    }

    // White resigns: the text goes to Black, the result is booked at once.
    white->sendBytes(traffic(topic_, gs::kCommand, "TOI\r\nW\r\nARIMASEN"));
    expectCommand(black, topic_, "TOI\r\nW\r\nARIMASEN");
    // The spectator gets one MemberChanged for each player, in either order. Both start at 3,2 and
    // 200. The winner moves to 4,2 and 201, the loser to 3,3 and 199.
    for (int i = 0; i < 2; ++i) {
        auto changed = watcher->waitDecoded<MemberChanged>(from_server::kMemberChanged);
        ASSERT_TRUE(changed);
        if (changed->record.number == blackNo_) {
            EXPECT_EQ(changed->record.goRecord, "4,2");
            EXPECT_EQ(changed->record.goRating, 201);
        } else {
            EXPECT_EQ(changed->record.number, whiteNo_);
            EXPECT_EQ(changed->record.goRecord, "3,3");
            EXPECT_EQ(changed->record.goRating, 199);
        }
    }
    // Both boards report the result; nothing is booked a second time.
    claim(white, topic_, 0, 1, -1, 0);
    claim(black, topic_, 1, 0, 1, 0);
    // Frames from White are handled in order, so once this LOOK reaches Black, both claims sent
    // earlier have been dealt with.
    white->sendBytes(traffic(topic_, gs::kCommand, "LOOK\r\n0\r\n花子"));
    expectCommand(black, topic_, "LOOK\r\n0\r\n花子");
    EXPECT_EQ(standing(blackNo_), (GameStanding{"3d", 201, 4, 2}));
    EXPECT_EQ(standing(whiteNo_), (GameStanding{"3d", 199, 3, 3}));
    EXPECT_EQ(resultOf(topic_), "B");

    // The game closes on the server only once both boards are closed; then the
    // spectator's board is told.
    white->sendBytes(traffic(topic_, gs::kBoardClosed));
    // One barrier from each player shows that White's close has been handled and that nothing from
    // Black has closed the game yet.
    barrier(white, watcher, topic_);
    barrier(black, watcher, topic_);
    EXPECT_FALSE(watcher->has(from_server::kGameOver));
    EXPECT_EQ(room().games().openGames(), 1u);
    black->sendBytes(traffic(topic_, gs::kBoardClosed));
    auto over = watcher->waitDecoded<GameOver>(from_server::kGameOver);
    ASSERT_TRUE(over);
    EXPECT_EQ(over->topic, topic_);
    EXPECT_EQ(room().games().openGames(), 0u);
    // Only the spectator is told the game is over; the players' boards closed themselves.
    EXPECT_FALSE(black->has(from_server::kGameOver));
    EXPECT_FALSE(white->has(from_server::kGameOver));
    EXPECT_EQ(standing(blackNo_), (GameStanding{"3d", 201, 4, 2}));
    EXPECT_EQ(standing(whiteNo_), (GameStanding{"3d", 199, 3, 3}));
}

TEST_F(GameTest, ASpectatorJoiningMidGameGetsEveryMoveSoFar) {
    Player black = enter("taro", "pw1", blackNo_);
    Player white = enter("hana", "pw2", whiteNo_);
    Player watcher = enter("jiro", "pw3", watcherNo_);
    Player other = enter("saburo", "pw4", outsiderNo_);
    const std::string header = goHeader("太郎", "花子");
    startGame(black, white, topic_, header);
    const std::string moves[] = {goMove('B', "PD", 1, 1190, 1200), goMove('W', "DP", 2, 1190, 1185),
                                 goMove('B', "PP", 3, 1170, 1185)};
    // Moves alternate between Black and White. Each step waits until the opponent has the move, so
    // the next move is sent after it.
    for (int i = 0; i < 3; ++i) {
        Player& mover = i % 2 ? white : black;
        Player& opponent = i % 2 ? black : white;
        mover->sendBytes(traffic(topic_, gs::kMove, moves[i]));
        ASSERT_TRUE(opponent->waitFor(from_server::kGameMove));
    }

    // The list shows the game with its clock and move count.
    watcher->sendBytes(encode(GameListRequest{}));
    auto list = watcher->waitDecoded<GameList>(from_server::kGameList);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->games.size(), 1u);
    // The state carries the count and the clocks of the latest move, m3: 1170 for Black, 1185 for
    // White.
    EXPECT_EQ(list->games[0].state, "NM[3]BL[1170]WL[1185]OB[5]OW[5]");

    // Watching starts with the header and every move, the latest clocks first.
    watcher->sendBytes(traffic(topic_, gs::kWatch, {}, 0, watcherNo_));
    auto start = watcher->waitDecoded<WatchStart>(from_server::kWatchStart);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->topic, topic_);
    // The clocks of the latest move come before the header, and all three moves follow it in
    // order.
    EXPECT_EQ(start->header, ";BL[1170]WL[1185]" + header + moves[0] + moves[1] + moves[2]);
    // The first spectator gets value 1. The second one below gets 2.
    EXPECT_EQ(start->value, 1);

    // The board's hello reaches the players, its chat everybody as type 25.
    watcher->sendBytes(traffic(topic_, gs::kCommand, "LOOK\r\n1\r\n次郎"));
    expectCommand(black, topic_, "LOOK\r\n1\r\n次郎");
    expectCommand(white, topic_, "LOOK\r\n1\r\n次郎");
    watcher->sendBytes(traffic(topic_, gs::kChat, "拝見します"));
    // A spectator's chat line goes back to the spectator as well as to both players.
    for (Player* p : {&black, &white, &watcher}) {
        auto line = (*p)->waitDecoded<GameChat>(from_server::kSpectatorChat);
        ASSERT_TRUE(line);
        EXPECT_TRUE(line->fromSpectator);
        EXPECT_EQ(line->sender, watcherNo_);
    }
    const std::string m4 = goMove('W', "DD", 4, 1170, 1160);
    white->sendBytes(traffic(topic_, gs::kMove, m4));
    auto move = watcher->waitDecoded<GameMove>(from_server::kGameMove);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->text, m4);

    // A second spectator whose lobby vanishes is said goodbye for; the first
    // closes its board, which says goodbye itself.
    other->sendBytes(traffic(topic_, gs::kWatch, {}, 0, outsiderNo_));
    auto second = other->waitDecoded<WatchStart>(from_server::kWatchStart);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->value, 2);
    // Aborting the connection without any goodbye makes the server send "LOOK -1" with the
    // spectator's name to the players on its behalf.
    other->socket().abort();
    expectCommand(black, topic_, "LOOK\r\n-1\r\n三郎");
    // This spectator says goodbye itself and closes its board in the same write. Black must get
    // exactly one goodbye, checked at the end.
    watcher->sendBytes(traffic(topic_, gs::kCommand, "LOOK\r\n-1\r\n次郎") + traffic(topic_, gs::kBoardClosed));
    expectCommand(black, topic_, "LOOK\r\n-1\r\n次郎");
    // The room barrier ensures the watcher's close has been handled before Black's next move is
    // sent.
    roomBarrier(watcher, black, "次郎");
    black->sendBytes(traffic(topic_, gs::kMove, goMove('B', "QQ", 5, 1150, 1160)));
    ASSERT_TRUE(white->waitFor(from_server::kGameMove));
    roomBarrier(black, watcher, "太郎");
    EXPECT_FALSE(watcher->has(from_server::kGameMove));
    EXPECT_FALSE(black->has(from_server::kGameCommand));  // no second goodbye
}

TEST_F(GameTest, MovesResultsAndRecordsFromOthersAreRefused) {
    Player black = enter("taro", "pw1", blackNo_);
    Player white = enter("hana", "pw2", whiteNo_);
    Player watcher = enter("jiro", "pw3", watcherNo_);
    Player other = enter("saburo", "pw4", outsiderNo_);
    startGame(black, white, topic_, goHeader("太郎", "花子"));
    watcher->sendBytes(traffic(topic_, gs::kWatch, {}, 0, watcherNo_));
    ASSERT_TRUE(watcher->waitFor(from_server::kWatchStart));

    // A spectator sends only chat and LOOK; a member outside the game nothing.
    for (Player* p : {&watcher, &other}) {
        // Each of these frames is sent first by the spectator and then by the outsider. None of
        // them may reach a player, and neither may the claims that follow.
        std::string bad = traffic(topic_, gs::kMove, goMove('B', "AA", 1, 1, 1)) +
                          traffic(topic_, gs::kCommand, "TOI\r\nW\r\nARIMASEN") +
                          traffic(topic_, gs::kCommand, "SCORE\r\nW\r\nARIMASEN") +
                          traffic(topic_, gs::kMove2, ";B[AA]") + traffic(topic_, gs::kRetryGame, "RE[1]") +
                          traffic(topic_, gs::kReady) + traffic(topic_, gs::kCancelled);
        (*p)->sendBytes(bad);
        // One claim adds five wins and five points; the other has value 1. Neither may change
        // White's standing or any result.
        claim(*p, topic_, 5, 0, 5, 0);
        claim(*p, topic_, 1, 0, 1, 1);
    }
    // The outsider's chat line must go nowhere. The empty barrier result below shows it never
    // reached White.
    other->sendBytes(traffic(topic_, gs::kChat, "横から"));
    // Black speaks for White, and moves White's stone.
    black->sendBytes(traffic(topic_, gs::kCommand, "TOI\r\nW\r\nARIMASEN") +
                     traffic(topic_, gs::kCommand, "SCORE\r\nW\r\nRESULT\r\n90\r\n0\r\n0\r\n0") +
                     traffic(topic_, gs::kMove, goMove('W', "QQ", 1, 1200, 1200)) +
                     traffic(topic_, gs::kCommand, "TOI\r\nB\r\nARIMASEN2\r\n1"));
    // Three barriers, one each for the spectator, the outsider and Black, cover everything those
    // members sent before the checks below.
    barrier(watcher, white, topic_, true);
    roomBarrier(other, white, "三郎");
    EXPECT_TRUE(barrier(black, white, topic_).empty());  // the outsider's line went nowhere
    EXPECT_FALSE(white->has(from_server::kGameMove));
    EXPECT_FALSE(white->has(from_server::kGameCommand));
    EXPECT_FALSE(white->has(from_server::kMemberChanged));
    EXPECT_EQ(resultOf(topic_), "");
    EXPECT_EQ(standing(whiteNo_), (GameStanding{"3d", 200, 3, 2}));

    // Registrations: only a player may register, both must be here, neither may play.
    other->sendBytes(encode(RegisterGame{topicFor(watcherNo_, outsiderNo_, 1), kRoomGo,
                                         goHeader("次郎", "三郎"), watcherNo_, blackNo_}));
    auto refused = other->waitDecoded<FromMember>(from_server::kFromMember);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message.subtype, member_subtype::kNotice);

    // The game itself goes on: White resigns.
    white->sendBytes(traffic(topic_, gs::kCommand, "TOI\r\nW\r\nARIMASEN"));
    expectCommand(black, topic_, "TOI\r\nW\r\nARIMASEN");
    EXPECT_EQ(resultOf(topic_), "B");
}

TEST_F(GameTest, RegistrationIsChecked) {
    Player black = enter("taro", "pw1", blackNo_);
    Player white = enter("hana", "pw2", whiteNo_);
    Player watcher = enter("jiro", "pw3", watcherNo_);
    const std::int32_t absent = outsiderNo_;
    // The registering player, White, sends each of these frames. Each must bring a notice and then
    // a GameOver for that topic. The cases are: a number that is not a member, one player on both
    // sides, an opponent not in the room, the Shogi kind in the Go room, a topic whose numbers
    // belong to another pair, and a topic without numbers.
    struct Case {
        const char* name;
        RegisterGame frame;
    } cases[] = {
        {"not a player", {topicFor(watcherNo_, whiteNo_, 1), kRoomGo, "", watcherNo_ + 1000, whiteNo_}},
        {"one player twice", {topicFor(whiteNo_, whiteNo_, 1), kRoomGo, "", whiteNo_, whiteNo_}},
        {"absent opponent", {topicFor(absent, whiteNo_, 1), kRoomGo, "", absent, whiteNo_}},
        {"another room's game", {topic_, kRoomShogi, "", blackNo_, whiteNo_}},
        {"topic of another pair", {topicFor(watcherNo_, blackNo_, 1), kRoomGo, "", blackNo_, whiteNo_}},
        {"bare topic", {"IGO", kRoomGo, "", blackNo_, whiteNo_}},
    };
    for (Case& c : cases) {
        white->sendBytes(encode(c.frame));
        auto refused = white->waitDecoded<FromMember>(from_server::kFromMember);
        ASSERT_TRUE(refused) << c.name;
        EXPECT_EQ(refused->message.subtype, member_subtype::kNotice) << c.name;
        auto over = white->waitDecoded<GameOver>(from_server::kGameOver);
        ASSERT_TRUE(over) << c.name;
        EXPECT_EQ(over->topic, c.frame.topic) << c.name;
    }
    // No refused registration may leave a game open.
    EXPECT_EQ(room().games().openGames(), 0u);

    startGame(black, white, topic_, goHeader("太郎", "花子"));
    // Neither player may start a second game, nor register the topic again.
    watcher->sendBytes(
        encode(RegisterGame{topicFor(watcherNo_, blackNo_, 1), kRoomGo, goHeader("次郎", "太郎"), watcherNo_, blackNo_}));
    auto refused = watcher->waitDecoded<FromMember>(from_server::kFromMember);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message.subtype, member_subtype::kNotice);
    // Registering the running topic again brings a notice, but no GameOver, because that would
    // close the boards of the game in progress.
    white->sendBytes(encode(RegisterGame{topic_, kRoomGo, "", blackNo_, whiteNo_}));
    ASSERT_TRUE(white->waitFor(from_server::kFromMember));
    EXPECT_FALSE(white->has(from_server::kGameOver));  // the game in progress keeps its topic
    EXPECT_EQ(room().games().openGames(), 1u);
}

// Each case is one game between a fresh pair; the steps are what the boards
// send, the result what the game's row shows afterwards ("" = none yet).
struct Step {
    char who;  // 'B' or 'W'
    std::uint8_t subtype;
    std::string text;  // for a claim (22/1): "WIN", "WIN-ERR", "LOOSE", "DRAW", "+5"
};
struct ResultCase {
    const char* name;
    Game game;
    std::vector<Step> steps;
    const char* result;
};

// A fixture of its own so the result table runs as a separate test, with GameTest's helpers.
class GameResultTest : public GameTest {};

TEST_F(GameResultTest, TheResultFollowsWhatTheGameShows) {
    const std::string end1 = ";;C[_1]", end2 = ";;C[_2]";
    // The table also contains endings that must book nothing: a draw accepted that nobody
    // proposed, a declined draw, a count before the dead stones are settled, a win claimed while
    // the opponent is still connected, a win reported by one side alone, both sides claiming the
    // win, an inflated record, and a Shogi resignation made in the opponent's name.
    const ResultCase cases[] = {
        {"Go resignation", Game::Go, {{'W', gs::kCommand, "TOI\r\nW\r\nARIMASEN"}}, "B"},
        {"Go time-out", Game::Go, {{'B', gs::kCommand, "TOI\r\nB\r\nTIMEOVER"}}, "W"},
        {"Go draw agreed",
         Game::Go,
         {{'B', gs::kCommand, "TOI\r\nB\r\nHIKIWAKE\r\n?"}, {'W', gs::kCommand, "TOI\r\nB\r\nHIKIWAKE\r\nYES"}},
         "D"},
        {"Go draw nobody proposed", Game::Go, {{'W', gs::kCommand, "TOI\r\nB\r\nHIKIWAKE\r\nYES"}}, ""},
        {"Go draw declined",
         Game::Go,
         {{'B', gs::kCommand, "TOI\r\nB\r\nHIKIWAKE\r\n?"}, {'W', gs::kCommand, "TOI\r\nB\r\nHIKIWAKE\r\nNO"},
          {'W', gs::kCommand, "TOI\r\nB\r\nHIKIWAKE\r\nYES"}},
         ""},
        {"Go count, White by komi",
         Game::Go,
         {{'B', gs::kMove, goMove('B', "PD", 1, 1190, 1200, 2, 0)},
          {'W', gs::kMove, goMove('W', "DP", 2, 1190, 1185, 2, 1)},
          {'B', gs::kMove, end1},
          {'W', gs::kMove, end2},
          {'B', gs::kCommand, "TOI\r\nB\r\nKEISAN\r\n?"},
          {'W', gs::kCommand, "TOI\r\nB\r\nKEISAN\r\nYES"},
          {'W', gs::kCommand, "SCORE\r\nW\r\nRESULT\r\n60\r\n55\r\n1\r\n0"}},
         "W"},  // 60 + 2 + 0 - 1 - 1 - 55 - 6.5 < 0
        {"Go count, Black by prisoners",
         Game::Go,
         {{'B', gs::kMove, goMove('B', "PD", 1, 1190, 1200, 9, 0)},
          {'B', gs::kMove, end1},
          {'W', gs::kMove, end2},
          {'B', gs::kCommand, "SCORE\r\nB\r\nRESULT\r\n60\r\n55\r\n0\r\n0"}},
         "B"},
        {"Go count after a take-back",
         Game::Go,
         {{'B', gs::kMove, goMove('B', "PD", 1, 1190, 1200, 0, 0)},
          {'W', gs::kMove, goMove('W', "DP", 2, 1190, 1185, 0, 0)},
          {'B', gs::kMove, goMove('B', "DD", 3, 1180, 1185, 9, 0)},
          {'B', gs::kMove, ";B[ZA]"},
          {'B', gs::kMove, end1},
          {'W', gs::kMove, end2},
          {'B', gs::kCommand, "SCORE\r\nB\r\nRESULT\r\n60\r\n55\r\n0\r\n0"}},
         "W"},  // the nine prisoners were taken back
        {"Go count before the dead stones", Game::Go,
         {{'W', gs::kCommand, "SCORE\r\nW\r\nRESULT\r\n0\r\n90\r\n0\r\n0"}}, ""},
        {"Go victory claim with the opponent here", Game::Go,
         {{'W', gs::kGameLast, "WIN-ERR"}, {'W', gs::kCommand, "TOI\r\nW\r\nARIMASEN2\r\n2"}}, ""},
        {"loser's own report", Game::Go, {{'W', gs::kGameLast, "LOOSE"}}, "B"},
        {"winner's report alone", Game::Go, {{'W', gs::kGameLast, "WIN"}}, ""},
        {"both claim the win", Game::Go, {{'W', gs::kGameLast, "WIN"}, {'B', gs::kGameLast, "WIN"}}, ""},
        {"both report a draw", Game::Go, {{'W', gs::kGameLast, "DRAW"}, {'B', gs::kGameLast, "DRAW"}}, "D"},
        {"an inflated record", Game::Go, {{'B', gs::kGameLast, "+5"}}, ""},
        {"Shogi resignation", Game::Shogi, {{'B', gs::kCommand, "SCORE\r\nB\r\nARIMASEN"}}, "W"},
        {"Shogi time-out", Game::Shogi, {{'W', gs::kCommand, "SCORE\r\nW\r\nTIMEOUT"}}, "B"},
        {"Shogi king captured", Game::Shogi, {{'W', gs::kCommand, "SCORE\r\nW\r\nWIN"}}, "W"},
        {"Shogi draw after repetition",
         Game::Shogi,
         {{'B', gs::kCommand, "TOI\r\nB\r\nSENNICHI"},
          {'B', gs::kCommand, "TOI\r\nB\r\nDRAW\r\n?\r\n千日手\r\nN"},
          {'W', gs::kCommand, "TOI\r\nB\r\nDRAW\r\nYES\r\n千日手"}},
         "D"},
        {"Shogi resignation in the opponent's name", Game::Shogi, {{'B', gs::kCommand, "SCORE\r\nW\r\nARIMASEN"}},
         ""},
        {"Shogi victory claim with the opponent here", Game::Shogi,
         {{'B', gs::kCommand, "SCORE\r\nB\r\nARIMASEN2"}}, ""},
    };
    int n = 0;
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.name);
        // n gives each case its own members (b1/w1, b2/w2, ...), so every case starts from the
        // base standing and cannot be disturbed by an earlier case's game.
        ++n;
        // (Appended, not concatenated: GCC 12 warns falsely about "x" + std::string.)
        std::string bId = "b", wId = "w", bName = "黒", wName = "白";
        for (std::string* s : {&bId, &wId, &bName, &wName}) s->append(std::to_string(n));
        const std::int32_t bNo = addMember(bId, "pw", bName);
        const std::int32_t wNo = addMember(wId, "pw", wName);
        Player black = enter(bId, "pw", bNo, c.game);
        Player white = enter(wId, "pw", wNo, c.game);
        const std::string topic = topicFor(bNo, wNo, 1);
        const bool go = c.game == Game::Go;
        startGame(black, white, topic, go ? goHeader(bName, wName) : shogiHeader(bName, wName),
                  go ? kRoomGo : kRoomShogi);
        for (const Step& s : c.steps) {
            Player& p = s.who == 'B' ? black : white;
            // Claim steps are turned into records: WIN is +1 win and +1 point, WIN-ERR is the same
            // with value 1, LOOSE is +1 loss and -1 point, DRAW changes nothing, and "+5" is five
            // wins and fifty points.
            if (s.subtype != gs::kGameLast)
                p->sendBytes(traffic(topic, s.subtype, s.text));
            else if (s.text == "WIN")
                claim(p, topic, 1, 0, 1, 0, c.game);
            else if (s.text == "WIN-ERR")
                claim(p, topic, 1, 0, 1, 1, c.game);
            else if (s.text == "LOOSE")
                claim(p, topic, 0, 1, -1, 0, c.game);
            else if (s.text == "DRAW")
                claim(p, topic, 0, 0, 0, 0, c.game);
            else if (s.text == "+5")
                claim(p, topic, 5, 0, 50, 0, c.game);
            // The two players' frames reach the server in the order of the steps.
            barrier(p, s.who == 'B' ? white : black, topic);
        }
        EXPECT_EQ(resultOf(topic), c.result);
        // A won game moves each standing by one game and one point.
        const GameStanding base = go ? GameStanding{"3d", 200, 3, 2} : GameStanding{"1k", 150, 0, 0};
        const std::string result = c.result;
        GameStanding b = base, w = base;
        GameStanding* winner = result == "B" ? &b : result == "W" ? &w : nullptr;
        if (winner) {
            GameStanding* loser = winner == &b ? &w : &b;
            ++winner->wins;
            ++winner->rating;
            ++loser->losses;
            --loser->rating;
        }
        EXPECT_EQ(standing(bNo, c.game), b);
        EXPECT_EQ(standing(wNo, c.game), w);
    }
}

TEST_F(GameTest, AnInflatedRecordIsIgnoredAndTheLossIsBookedWithoutTheLoser) {
    Player black = enter("taro", "pw1", blackNo_);
    Player white = enter("hana", "pw2", whiteNo_);
    startGame(black, white, topic_, goHeader("太郎", "花子"));
    // Nine more wins and fifty points: no game's result.
    claim(black, topic_, 9, 0, 50, 0);
    barrier(black, white, topic_);
    EXPECT_EQ(standing(blackNo_), (GameStanding{"3d", 200, 3, 2}));
    // The answer to an ignored record is the booked one.
    auto back = black->waitDecoded<MemberChanged>(from_server::kMemberChanged);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->record.goRecord, "3,2");
    EXPECT_EQ(back->record.goRating, 200);

    // Black times out; its lobby then sends nonsense; White's sends nothing.
    black->sendBytes(traffic(topic_, gs::kCommand, "TOI\r\nB\r\nTIMEOVER"));
    // Black's lobby sends a record with minus two losses and value 1. The time-out alone decides
    // the booking: Black moves to 3,3 and 199, White to 4,2 and 201, and White's lobby reports
    // nothing.
    claim(black, topic_, 0, -2, 0, 1);
    expectCommand(white, topic_, "TOI\r\nB\r\nTIMEOVER");
    barrier(black, white, topic_);
    EXPECT_EQ(standing(blackNo_), (GameStanding{"3d", 199, 3, 3}));
    EXPECT_EQ(standing(whiteNo_), (GameStanding{"3d", 201, 4, 2}));
}

TEST_F(GameTest, ARestartInMidGameKeepsTheGameAndItsMoves) {
    const std::string header = goHeader("太郎", "花子");
    const std::string m1 = goMove('B', "PD", 1, 1190, 1200), m2 = goMove('W', "DP", 2, 1190, 1185),
                      m3 = goMove('B', "PP", 3, 1170, 1185);
    {
        Player black = enter("taro", "pw1", blackNo_);
        Player white = enter("hana", "pw2", whiteNo_);
        startGame(black, white, topic_, header);
        black->sendBytes(traffic(topic_, gs::kMove, m1));
        ASSERT_TRUE(white->waitFor(from_server::kGameMove));
        white->sendBytes(traffic(topic_, gs::kMove, m2));
        ASSERT_TRUE(black->waitFor(from_server::kGameMove));
        black->sendBytes(traffic(topic_, gs::kMove, m3));
        ASSERT_TRUE(white->waitFor(from_server::kGameMove));
        // A second game is registered but never starts.
        Player watcher = enter("jiro", "pw3", watcherNo_);
        Player other = enter("saburo", "pw4", outsiderNo_);
        // The second game's players never send ready. The barrier on the outsider itself ensures
        // the registration has been handled before the count is checked.
        other->sendBytes(encode(RegisterGame{topicFor(watcherNo_, outsiderNo_, 1), kRoomGo,
                                             goHeader("次郎", "三郎"), watcherNo_, outsiderNo_}));
        roomBarrier(other, other, "三郎");
        ASSERT_EQ(room().games().openGames(), 2u);
        // The server is stopped inside the block, while the clients still exist. They are
        // destroyed when the block ends.
        stopServer();
    }
    startServer();
    // The game that never started is called off; the other is kept.
    EXPECT_EQ(room().games().openGames(), 1u);
    EXPECT_EQ(resultOf(topicFor(watcherNo_, outsiderNo_, 1)), "-");

    // Each lobby gets the game again with every move, the latest clocks first.
    Player black = enter("taro", "pw1", blackNo_);
    // On entering, Black gets the game again as colour 0, with the players in Black-then-White
    // order, and a header carrying the clocks of m3 and all three moves.
    auto again = black->waitDecoded<GameStart>(from_server::kGameStart);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->topic, topic_);
    EXPECT_EQ(again->colour, 0);
    EXPECT_EQ(again->players, (std::vector<std::int32_t>{blackNo_, whiteNo_}));
    EXPECT_EQ(again->header, ";BL[1170]WL[1185]" + header + m1 + m2 + m3);
    // Black's board is ready before White is back. STARTGAME must still wait for White's ready.
    black->sendBytes(traffic(topic_, gs::kReady));

    Player white = enter("hana", "pw2", whiteNo_);
    auto whiteAgain = white->waitDecoded<GameStart>(from_server::kGameStart);
    ASSERT_TRUE(whiteAgain);
    EXPECT_EQ(whiteAgain->colour, 1);
    EXPECT_EQ(whiteAgain->header, again->header);
    // White's return is announced to Black with RECONNECT. After both readies, each board gets
    // STARTGAME and then RTGAME.
    expectCommand(black, topic_, "RECONNECT");
    white->sendBytes(traffic(topic_, gs::kReady));
    for (Player* p : {&black, &white}) {
        expectCommand(*p, topic_, "STARTGAME");
        expectCommand(*p, topic_, "RTGAME");
    }

    // Play goes on and ends as usual.
    const std::string m4 = goMove('W', "DD", 4, 1170, 1160);
    white->sendBytes(traffic(topic_, gs::kMove, m4));
    auto move = black->waitDecoded<GameMove>(from_server::kGameMove);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->text, m4);
    black->sendBytes(traffic(topic_, gs::kCommand, "TOI\r\nB\r\nARIMASEN"));
    expectCommand(white, topic_, "TOI\r\nB\r\nARIMASEN");
    EXPECT_EQ(resultOf(topic_), "W");
}

TEST_F(GameTest, ADisconnectAndReentryResumesTheGame) {
    Player black = enter("taro", "pw1", blackNo_);
    Player white = enter("hana", "pw2", whiteNo_);
    Player watcher = enter("jiro", "pw3", watcherNo_);
    const std::string header = goHeader("太郎", "花子");
    startGame(black, white, topic_, header);
    watcher->sendBytes(traffic(topic_, gs::kWatch, {}, 0, watcherNo_));
    ASSERT_TRUE(watcher->waitFor(from_server::kWatchStart));
    const std::string m1 = goMove('B', "PD", 1, 1190, 1200), m2 = goMove('W', "DP", 2, 1190, 1185);
    black->sendBytes(traffic(topic_, gs::kMove, m1));
    ASSERT_TRUE(white->waitFor(from_server::kGameMove));

    // Black's connection is dropped without leaving, and White is told Black has left.
    black->socket().abort();
    auto left = white->waitDecoded<MemberLeft>(from_server::kMemberLeft);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->member, blackNo_);
    // A move that was on its way is kept for Black.
    white->sendBytes(traffic(topic_, gs::kMove, m2));
    ASSERT_TRUE(watcher->waitFor(from_server::kGameMove));

    black = enter("taro", "pw1", blackNo_);
    auto again = black->waitDecoded<GameStart>(from_server::kGameStart);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->colour, 0);
    // The clocks in front of the header are those of m2, the last move played.
    EXPECT_EQ(again->header, ";BL[1190]WL[1185]" + header + m1 + m2);
    expectCommand(white, topic_, "RECONNECT");
    // A barrier on White alone shows that White got nothing beyond the RECONNECT.
    barrier(white, white, topic_);
    EXPECT_FALSE(white->has(from_server::kGameCommand));  // nothing more until Black's board is ready
    black->sendBytes(traffic(topic_, gs::kCommand, "RECONNECT") + traffic(topic_, gs::kReady));
    for (Player* p : {&black, &white}) {
        expectCommand(*p, topic_, "STARTGAME");
        expectCommand(*p, topic_, "RTGAME");
    }
    const std::string m3 = goMove('B', "PP", 3, 1170, 1185);
    black->sendBytes(traffic(topic_, gs::kMove, m3));
    auto move = white->waitDecoded<GameMove>(from_server::kGameMove);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->text, m3);
    EXPECT_FALSE(white->has(from_server::kGameCommand));  // the lobby's own RECONNECT is not passed on twice
    EXPECT_EQ(resultOf(topic_), "");
}

// Black drops out and White's board claims the win with value 1. That claim and the announcement
// book the game for White at once.
TEST_F(GameTest, AVictoryClaimedAfterADisconnectionIsBooked) {
    Player black = enter("taro", "pw1", blackNo_);
    Player white = enter("hana", "pw2", whiteNo_);
    Player watcher = enter("jiro", "pw3", watcherNo_);
    startGame(black, white, topic_, goHeader("太郎", "花子"));
    watcher->sendBytes(traffic(topic_, gs::kWatch, {}, 0, watcherNo_));
    ASSERT_TRUE(watcher->waitFor(from_server::kWatchStart));
    black->socket().abort();
    ASSERT_TRUE(white->waitFor(from_server::kMemberLeft));

    // White's board claims the game: GAMELAST WIN ERR, then the announcement.
    claim(white, topic_, 1, 0, 1, 1);
    white->sendBytes(traffic(topic_, gs::kCommand, "TOI\r\nW\r\nARIMASEN2\r\n2"));
    auto seen = watcher->waitDecoded<GameCommand>(from_server::kGameCommand);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->text, "TOI\r\nW\r\nARIMASEN2\r\n2");
    EXPECT_EQ(resultOf(topic_), "W");
    EXPECT_EQ(standing(whiteNo_), (GameStanding{"3d", 201, 4, 2}));
    EXPECT_EQ(standing(blackNo_), (GameStanding{"3d", 199, 3, 3}));

    // Black comes back to a game that is over: told so, its board closed.
    black = enter("taro", "pw1", blackNo_);
    auto told = black->waitDecoded<FromMember>(from_server::kFromMember);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->message.subtype, member_subtype::kNotice);
    auto over = black->waitDecoded<GameOver>(from_server::kGameOver);
    ASSERT_TRUE(over);
    EXPECT_EQ(over->topic, topic_);
    EXPECT_FALSE(black->has(from_server::kGameStart));

    // White's board still shows the result; the game closes when it closes.
    white->sendBytes(traffic(topic_, gs::kBoardClosed));
    auto closed = watcher->waitDecoded<GameOver>(from_server::kGameOver);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->topic, topic_);
    EXPECT_EQ(standing(whiteNo_), (GameStanding{"3d", 201, 4, 2}));
}

TEST_F(GameTest, AVictoryClaimOnASmallGoBoardIsADrawAsTheBoardReportsIt) {
    Player black = enter("taro", "pw1", blackNo_);
    Player white = enter("hana", "pw2", whiteNo_);
    // A 13-line board. On it, the claim below reports no change and value 0, and it is booked as a
    // draw with both standings unchanged.
    startGame(black, white, topic_, goHeader("太郎", "花子", 13));
    black->socket().abort();
    ASSERT_TRUE(white->waitFor(from_server::kMemberLeft));
    // The Go board sends GAMELAST DRAW ERR on 9 and 13 boards, and tells the
    // opponent it won.
    claim(white, topic_, 0, 0, 0, 0);
    white->sendBytes(traffic(topic_, gs::kCommand, "TOI\r\nW\r\nARIMASEN2\r\n2"));
    barrier(white, white, topic_);
    EXPECT_EQ(resultOf(topic_), "D");
    EXPECT_EQ(standing(whiteNo_), (GameStanding{"3d", 200, 3, 2}));
    EXPECT_EQ(standing(blackNo_), (GameStanding{"3d", 200, 3, 2}));
}

TEST_F(GameTest, APlayerWhoStaysAwayLosesWhenTheWaitIsOver) {
    Player black = enter("taro", "pw1", blackNo_);
    Player white = enter("hana", "pw2", whiteNo_);
    startGame(black, white, topic_, goHeader("太郎", "花子"));
    using std::chrono::milliseconds;
    // The games' clock is replaced by a value the test moves forward itself. It starts at the real
    // steady time, and tick() reads it.
    milliseconds fake =
        std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    room().games().setClock([&fake]() { return fake; });
    black->socket().abort();
    ASSERT_TRUE(white->waitFor(from_server::kMemberLeft));

    // Nine minutes after Black left, the tick books nothing. After two more, eleven minutes in
    // all, White is told and the game is booked for White. So the wait ends somewhere between
    // those two times.
    fake += std::chrono::minutes(9);
    room().games().tick();
    // The barrier on White shows that no GameOver arrived from the first tick.
    barrier(white, white, topic_);
    EXPECT_FALSE(white->has(from_server::kGameOver));
    EXPECT_EQ(resultOf(topic_), "");

    fake += std::chrono::minutes(2);
    room().games().tick();
    auto told = white->waitDecoded<FromMember>(from_server::kFromMember);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->message.subtype, member_subtype::kNotice);
    auto over = white->waitDecoded<GameOver>(from_server::kGameOver);
    ASSERT_TRUE(over);
    EXPECT_EQ(resultOf(topic_), "W");
    EXPECT_EQ(room().games().openGames(), 0u);

    // Black learns it on coming back; no game is opened again.
    black = enter("taro", "pw1", blackNo_);
    // Returning after the booking brings a notice and a GameOver, and no GameStart.
    ASSERT_TRUE(black->waitFor(from_server::kFromMember));
    ASSERT_TRUE(black->waitFor(from_server::kGameOver));
    EXPECT_FALSE(black->has(from_server::kGameStart));
}

TEST_F(GameTest, ABoardThatGoesAwayDuringPlayIsOpenedAgain) {
    Player black = enter("taro", "pw1", blackNo_);
    Player white = enter("hana", "pw2", whiteNo_);
    const std::string header = goHeader("太郎", "花子");
    startGame(black, white, topic_, header);
    const std::string m1 = goMove('B', "PD", 1, 1190, 1200);
    black->sendBytes(traffic(topic_, gs::kMove, m1));
    ASSERT_TRUE(white->waitFor(from_server::kGameMove));
    // A player's board closing during play does not end the game. White gets the game again as
    // colour 1, with the clocks of m1 in front and m1 after the header. After White's ready, both
    // get STARTGAME and RTGAME.
    white->sendBytes(traffic(topic_, gs::kBoardClosed));
    auto again = white->waitDecoded<GameStart>(from_server::kGameStart);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->colour, 1);
    EXPECT_EQ(again->header, ";BL[1190]WL[1200]" + header + m1);
    white->sendBytes(traffic(topic_, gs::kReady));
    for (Player* p : {&black, &white}) {
        expectCommand(*p, topic_, "STARTGAME");
        expectCommand(*p, topic_, "RTGAME");
    }
}

TEST_F(GameTest, ABoardClosedBeforeTheStartCallsTheGameOff) {
    Player black = enter("taro", "pw1", blackNo_);
    Player white = enter("hana", "pw2", whiteNo_);
    ToMember accept;
    accept.target = blackNo_;
    accept.message.subtype = member_subtype::kAccept;
    accept.message.topic = topic_;
    white->sendBytes(encode(RegisterGame{topic_, kRoomGo, goHeader("太郎", "花子"), blackNo_, whiteNo_}) +
                     encode(accept) + traffic(topic_, gs::kReady));
    ASSERT_TRUE(black->waitFor(from_server::kFromMember));
    black->sendBytes(traffic(topic_, gs::kBoardClosed));
    auto over = white->waitDecoded<GameOver>(from_server::kGameOver);
    ASSERT_TRUE(over);
    EXPECT_EQ(over->topic, topic_);
    EXPECT_EQ(resultOf(topic_), "-");
    EXPECT_EQ(standing(blackNo_), (GameStanding{"3d", 200, 3, 2}));
    // The pair may play again at once.
    const std::string next = topicFor(blackNo_, whiteNo_, 2);
    startGame(black, white, next, goHeader("太郎", "花子"));
}

TEST_F(GameTest, OverlongTextsAreDropped) {
    Player black = enter("taro", "pw1", blackNo_);
    Player white = enter("hana", "pw2", whiteNo_);
    startGame(black, white, topic_, goHeader("太郎", "花子"));
    // Each of the three texts is over a thousand bytes. An empty barrier result together with the
    // missing move and command show that all three were dropped.
    const std::string longMove = goMove('B', "PD", 1, 1190, 1200) + "GC[" + std::string(1100, 'x') + "]";
    black->sendBytes(traffic(topic_, gs::kMove, longMove) + traffic(topic_, gs::kChat, std::string(1100, 'y')) +
                     traffic(topic_, gs::kCommand, "LOOK\r\n0\r\n" + std::string(1100, 'z')));
    EXPECT_TRUE(barrier(black, white, topic_).empty());
    EXPECT_FALSE(white->has(from_server::kGameMove));
    EXPECT_FALSE(white->has(from_server::kGameCommand));

    // A header beyond 4 KiB is no game header.
    Player watcher = enter("jiro", "pw3", watcherNo_);
    Player other = enter("saburo", "pw4", outsiderNo_);
    // Four KiB of padding pushes the header past its limit, so the registration is refused with a
    // notice.
    other->sendBytes(encode(RegisterGame{topicFor(watcherNo_, outsiderNo_, 1), kRoomGo,
                                         goHeader("次郎", "三郎") + std::string(4096, ' '), watcherNo_, outsiderNo_}));
    auto refused = other->waitDecoded<FromMember>(from_server::kFromMember);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message.subtype, member_subtype::kNotice);
}

TEST_F(GameTest, ANewGameClosesThePlayersFinishedOne) {
    Player black = enter("taro", "pw1", blackNo_);
    Player white = enter("hana", "pw2", whiteNo_);
    Player watcher = enter("jiro", "pw3", watcherNo_);
    startGame(black, white, topic_, goHeader("太郎", "花子"));
    watcher->sendBytes(traffic(topic_, gs::kWatch, {}, 0, watcherNo_));
    ASSERT_TRUE(watcher->waitFor(from_server::kWatchStart));
    white->sendBytes(traffic(topic_, gs::kCommand, "TOI\r\nW\r\nARIMASEN"));
    expectCommand(black, topic_, "TOI\r\nW\r\nARIMASEN");
    // After the resignation the game is still open, because neither board has said it closed.
    EXPECT_EQ(room().games().openGames(), 1u);  // the boards still show the result

    // No board of the last game said it closed; a new game of the pair ends it.
    startGame(black, white, topicFor(blackNo_, whiteNo_, 2), goHeader("太郎", "花子"));
    auto over = watcher->waitDecoded<GameOver>(from_server::kGameOver);
    ASSERT_TRUE(over);
    EXPECT_EQ(over->topic, topic_);
    EXPECT_EQ(room().games().openGames(), 1u);
    EXPECT_EQ(resultOf(topic_), "B");
}

TEST_F(GameTest, AGameThatNeverStartedIsCalledOffWhenAPlayerLeaves) {
    Player black = enter("taro", "pw1", blackNo_);
    Player white = enter("hana", "pw2", whiteNo_);
    ToMember accept;
    accept.target = blackNo_;
    accept.message.subtype = member_subtype::kAccept;
    accept.message.topic = topic_;
    white->sendBytes(encode(RegisterGame{topic_, kRoomGo, goHeader("太郎", "花子"), blackNo_, whiteNo_}) +
                     encode(accept) + traffic(topic_, gs::kReady));
    ASSERT_TRUE(black->waitFor(from_server::kFromMember));
    // White leaves before Black's board is ready, so Black gets a GameOver and the game is booked
    // as "-".
    white->socket().abort();
    auto over = black->waitDecoded<GameOver>(from_server::kGameOver);
    ASSERT_TRUE(over);
    EXPECT_EQ(over->topic, topic_);
    EXPECT_EQ(resultOf(topic_), "-");

    // Back in the room nothing is resumed; a lobby that still holds the game
    // and asks to go on is told it is over.
    white = enter("hana", "pw2", whiteNo_);
    // Asking to go on with a game that was called off brings only a GameOver, with no GameStart
    // and no notice. The pair can then start a new game under counter 2.
    white->sendBytes(traffic(topic_, gs::kCommand, "RECONNECT"));
    over = white->waitDecoded<GameOver>(from_server::kGameOver);
    ASSERT_TRUE(over);
    EXPECT_EQ(over->topic, topic_);
    EXPECT_FALSE(white->has(from_server::kGameStart));
    EXPECT_FALSE(white->has(from_server::kFromMember));
    startGame(black, white, topicFor(blackNo_, whiteNo_, 2), goHeader("太郎", "花子"));
}

TEST_F(GameTest, AShogiReplayAfterRepetitionStartsTheGameAgain) {
    Player black = enter("taro", "pw1", blackNo_, Game::Shogi);
    Player white = enter("hana", "pw2", whiteNo_, Game::Shogi);
    Player watcher = enter("jiro", "pw3", watcherNo_, Game::Shogi);
    const std::string header = shogiHeader("太郎", "花子");
    startGame(black, white, topic_, header, kRoomShogi);
    watcher->sendBytes(traffic(topic_, gs::kWatch, {}, 0, watcherNo_));
    ASSERT_TRUE(watcher->waitFor(from_server::kWatchStart));
    const std::string m1 = ";BW[B]BWK[123]BWTT[3]BWTK[3]BWO[False]NM[1]BL[1197]WL[1200]OB[5]OW[5]";
    black->sendBytes(traffic(topic_, gs::kMove, m1));
    ASSERT_TRUE(white->waitFor(from_server::kGameMove));

    // A replay nobody agreed to is dropped.
    white->sendBytes(traffic(topic_, gs::kRetryGame, header + "RE[1]"));
    barrier(white, black, topic_);
    EXPECT_FALSE(black->has(from_server::kGameRecord));

    // Black reports the repetition and offers a replay, and White accepts. Only after that is
    // Black's retry passed on to White as the new game record.
    black->sendBytes(traffic(topic_, gs::kCommand, "TOI\r\nB\r\nSENNICHI") +
                     traffic(topic_, gs::kCommand, "TOI\r\nB\r\nREGAME\r\n?\r\n千日手\r\nN"));
    expectCommand(white, topic_, "TOI\r\nB\r\nSENNICHI");
    expectCommand(white, topic_, "TOI\r\nB\r\nREGAME\r\n?\r\n千日手\r\nN");
    white->sendBytes(traffic(topic_, gs::kCommand, "TOI\r\nB\r\nREGAME\r\nYES\r\n千日手"));
    expectCommand(black, topic_, "TOI\r\nB\r\nREGAME\r\nYES\r\n千日手");
    black->sendBytes(traffic(topic_, gs::kRetryGame, header + "RE[1]"));
    auto record = white->waitDecoded<GameRecord>(from_server::kGameRecord);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->text, header + "RE[1]");
    // The replay ends the watched game for the spectator, who gets a GameOver. Both boards then
    // need ready again before STARTGAME.
    ASSERT_TRUE(watcher->waitFor(from_server::kGameOver));  // the watched game has ended
    for (Player* p : {&black, &white}) (*p)->sendBytes(traffic(topic_, gs::kReady));
    for (Player* p : {&black, &white}) expectCommand(*p, topic_, "STARTGAME");

    // The replay starts from an empty record; a spectator sees it so.
    watcher->sendBytes(traffic(topic_, gs::kWatch, {}, 0, watcherNo_));
    auto start = watcher->waitDecoded<WatchStart>(from_server::kWatchStart);
    ASSERT_TRUE(start);
    // A new watch shows only the retry header, with no moves and no clocks in front. The newest
    // row for the topic has no result yet.
    EXPECT_EQ(start->header, header + "RE[1]");
    EXPECT_EQ(resultOf(topic_), "");
}

TEST_F(GameTest, MemberMessagesAndFilesStayInTheRoom) {
    Player black = enter("taro", "pw1", blackNo_);
    Player white = enter("hana", "pw2", whiteNo_);
    Player elsewhere = enter("jiro", "pw3", watcherNo_, Game::Shogi);
    std::string content(200 * 1024, '\0');
    // 131 is odd, so (i * 131 + 7) % 256 runs through every byte value, zero included, in every
    // 256 bytes. The file therefore has to be relayed byte for byte.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 131 + 7) % 256);
    ToMember file;
    file.target = whiteNo_;
    file.message.subtype = member_subtype::kFile;
    file.message.fileName = "棋譜.sgf";
    file.message.content = content;
    black->sendBytes(encode(file));
    auto got = white->waitDecoded<FromMember>(from_server::kFromMember);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->sender, blackNo_);
    EXPECT_EQ(got->message.fileName, "棋譜.sgf");
    EXPECT_TRUE(got->message.content == content);

    // A member of the other room is not in this one.
    file.target = watcherNo_;
    black->sendBytes(encode(file));
    roomBarrier(black, black, "太郎");
    elsewhere->sendBytes(encode(RoomChatLine{"次郎 >sync"}));
    ASSERT_TRUE(elsewhere->waitFor(from_server::kRoomChat));
    EXPECT_FALSE(elsewhere->has(from_server::kFromMember));

    // Files over 1 MiB are refused by their header: the sender is dropped.
    file.target = whiteNo_;
    // The file is just over 1 MiB. It is refused from its header, Black's connection is closed,
    // and White's own sync line shows that nothing arrived.
    file.message.content.assign((1 << 20) + 2048, 'x');
    black->sendBytes(encode(file));
    EXPECT_TRUE(black->waitClosed());
    roomBarrier(white, white, "花子");
    EXPECT_FALSE(white->has(from_server::kFromMember));
}

}  // namespace
}  // namespace club::test
