// Writes seed inputs for the protocol targets, made with the codec's own
// encoders: one file per frame of both directions, member records, login
// requests and replies, and a credential record. For the link target: message
// streams and command texts. For the online-game targets: what each board of
// a few games played back to back received and did, step by step.
// Usage: fuzz_seeds FOLDER
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/online_input.h"
#include "go/engine/online.h"
#include "lobby/credentials.h"
#include "shared/link/channel.h"
#include "shared/link/commands.h"
#include "shared/protocol/frames.h"
#include "shared/protocol/login.h"
#include "shared/protocol/memberrecord.h"
#include "shogi/engine/online.h"

namespace {

namespace fs = std::filesystem;
using namespace protocol;

// Creates the folder and any missing parents on every call, so callers never prepare directories.
// The stream is binary so bytes pass unchanged, and an existing file of the same name is replaced.
void put(const fs::path& folder, const std::string& name, const std::string& bytes) {
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary) << bytes;
}

// The frames target reads the type from the first byte and the payload after it.
template <class Frame>
void frameSeed(const fs::path& root, const std::string& name, const Frame& frame) {
    // encode gives the whole frame with its header. The frames seed keeps byte 0 as the type and
    // appends everything from offset kFrameHeaderSize on, so the rest of the header is dropped.
    std::string bytes = encode(frame);
    std::string typed(1, bytes[0]);
    typed.append(bytes, kFrameHeaderSize);
    put(root / "frames", name, typed);
    // The reader target takes a chunk size first, then the stream.
    put(root / "framereader", name, std::string(1, '\x03') + bytes + bytes);
}

// The Message aggregates are filled positionally; only the kind, the topic text and the reply
// fields are relied on here.
void linkSeeds(const fs::path& root) {
    using boardlink::detail::Message;
    using boardlink::detail::encodeMessage;
    namespace d = boardlink::detail;
    Message introduce{d::kIntroduce, 0, 4242};
    Message topic{d::kTopic, 1, 0, "IGO12345_71"};
    // The topic asks for a reply under tag 1, and the reply built below carries isReply with the
    // same tag 1, so the stream holds a matching request and reply pair.
    topic.wantsReply = true;
    topic.tag = 1;
    Message payload{d::kPayload, 2, 37};
    Message received{d::kReceived, 2, 0};
    Message reply{d::kPayload, 0, 0};
    reply.isReply = true;
    reply.tag = 1;
    Message away{d::kGoingAway, 3, 0};
    Message close{d::kCloseRequest, 4, 0};
    // The stream order: introduction first, then the topic and its reply, a payload and its
    // receipt, a close request, and a going-away message last.
    const std::string stream = encodeMessage(introduce) + encodeMessage(topic) + encodeMessage(reply) +
                               encodeMessage(payload) + encodeMessage(received) + encodeMessage(close) +
                               encodeMessage(away);
    put(root / "link", "stream", stream);
    put(root / "link", "topic", encodeMessage(topic));
    // The same stream with its last five bytes cut off, so the final message is incomplete.
    put(root / "link", "cut", stream.substr(0, stream.size() - 5));
    // Command texts for the link target, in CR LF lines with the command word on the first line.
    put(root / "link", "open", "OPEN\r\nalpha\r\n;FF[4]SZ[19]KM[6.5]PB[alpha]PW[beta]PL[B]");
    // Mixes a bare CR, a bare LF and CR LF, so the line splitter meets each kind of line end.
    put(root / "link", "toi", "TOI\rB\n\r\nMATTA\r\n?\r\n");
    put(root / "link", "chat", "CHAT\r\nguest\r\n12:02\r\ngamma\r\nがんばれ\r\n");
}

// Two boards (and a watcher) of one online game back to back, with the lobby
// and the server between them as the model tests have them. Every board keeps
// its session: the texts it received and the local actions made on it.
template <class Online, class GameT>
class Table {
public:
    // One board with its own game and model. game is declared before model, so it is built first
    // and exists when model(game, time) takes it.
    struct Board {
        GameT game;
        Online model;
        std::vector<std::string> steps;
        // All boards are built from the table's one time source, so advancing it moves every clock
        // together.
        explicit Board(const timing::TimeSource& time) : model(game, time) {}
    };

    // `nodePrefix`: what the lobby puts before a relayed move node.
    Table(std::string header, std::string blackName, std::string whiteName, std::string nodePrefix, int tickMs)
        : header_(std::move(header)), nodePrefix_(std::move(nodePrefix)), tickMs_(tickMs) {
        // Each player gets OPEN with its own name, the shared header and PL[B] or PL[W] appended.
        // Both texts are delivered before pump runs.
        deliver(black, "OPEN\r\n" + blackName + "\r\n" + header_ + "PL[B]");
        deliver(white, "OPEN\r\n" + whiteName + "\r\n" + header_ + "PL[W]");
        // Whatever the boards sent on OPEN is routed now. If both send ONEGAISHIMASU, route queues
        // STARTGAME to each player.
        pump();
    }

    // Declared before black and white, whose initialisers use it; reordering these members would
    // hand the boards an unbuilt time source.
    timing::ManualTimeSource time;
    Board black{time};
    Board white{time};
    // Null until addWatcher. boards() includes it only once it is set.
    std::unique_ptr<Board> watcher;

    // The text is recorded as a step before the model sees it, so the session replays it in the
    // same order. collect only queues what the board sends back; pump delivers it.
    void deliver(Board& to, const std::string& text) {
        to.steps.push_back(text);
        to.model.receive(text);
        collect(to);
    }
    // A local action on one board (`code` and `args` as the targets read them).
    void act(Board& on, int code, std::initializer_list<int> args, const std::function<void(Online&)>& what) {
        // The action step is written with the codes the target decodes, and the lambda makes the
        // same call on the model. pump then collects and delivers what the call sent.
        on.steps.push_back(fuzzinput::action(code, args));
        what(on.model);
        pump();
    }
    // Each round advances the shared clock once, then ticks every board in boards() order. Each
    // tick is recorded as action code 0 with one argument 0. Example: tick(3) at 500 ms moves the
    // clock 1500 ms and adds three tick steps to each board.
    void tick(int times) {
        for (int i = 0; i < times; ++i) {
            time.advance(tickMs_);
            for (Board* b : boards()) {
                b->steps.push_back(fuzzinput::action(0, {0}));
                b->model.tick();
                collect(*b);
            }
            pump();
        }
    }
    // The watcher's session starts with the GUEST text, which carries the game text the caller
    // passes. Later relays reach it because boards() now lists it.
    void addWatcher(const std::string& gameText) {
        watcher = std::make_unique<Board>(time);
        deliver(*watcher, "GUEST\r\n3\r\ngamma\r\n" + gameText);
        pump();
    }
    // Delivered in boards() order: black, white, then any watcher. pump runs once, after every
    // board has it.
    void toAll(const std::string& text) {
        for (Board* b : boards()) deliver(*b, text);
        pump();
    }
    const std::string& relayed() const { return relayed_; }
    const std::string& header() const { return header_; }

    // Collecting first picks up Send events left by an action's model call. Deliveries are first
    // in, first out, and each may queue more. The guard stops after 10000 deliveries so boards
    // that keep answering each other cannot loop forever, and clear then drops anything left.
    void pump() {
        for (Board* b : boards()) collect(*b);
        for (int guard = 0; !queue_.empty() && guard < 10000; ++guard) {
            auto [to, text] = queue_.front();
            queue_.pop_front();
            deliver(*to, text);
        }
        queue_.clear();
    }

    // One file per board, named NAME-black, NAME-white and NAME-watcher, each holding that board's
    // steps joined by the step separator. The watcher file appears only when a watcher was added.
    void write(const fs::path& folder, const std::string& name) {
        put(folder, name + "-black", fuzzinput::session(black.steps));
        put(folder, name + "-white", fuzzinput::session(white.steps));
        if (watcher) put(folder, name + "-watcher", fuzzinput::session(watcher->steps));
    }

private:
    // This order decides who is ticked and who receives first in tick and toAll.
    std::vector<Board*> boards() {
        std::vector<Board*> all{&black, &white};
        if (watcher) all.push_back(watcher.get());
        return all;
    }
    // Strips bytes up to and including the space, which covers CR and LF, from both ends. The
    // unsigned cast keeps bytes of 0x80 and above, such as multibyte text, from counting as
    // negative and being stripped.
    static std::string trimmed(std::string_view s) {
        while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
        while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
        // Example: "\r\n ;X \r\n" becomes ";X".
        return std::string(s);
    }
    // takeEvents empties the board's event list. Only Send events are routed; every other kind is
    // dropped here.
    void collect(Board& from) {
        for (const auto& e : from.model.takeEvents())
            if (e.kind == decltype(e.kind)::Send) route(from, e.text);
    }
    // Plays the lobby. The first command line picks the word, and the sender itself is never sent
    // its own text back.
    void route(Board& from, const std::string& text) {
        const std::vector<std::string_view> lines = boardlink::commandLines(text);
        if (lines.empty()) return;
        const std::string_view word = lines.front();
        auto toOthers = [&](const std::string& t) {
            for (Board* b : boards())
                if (b != &from) queue_.push_back({b, t});
        };
        // Example with nodePrefix ";" and a second line " X\r": the node is ";X". It is appended
        // to relayed_ and sent to the other boards as "MOVE\r\n;X".
        if ((word == "MOVE" || word == "MOVE2") && lines.size() > 1) {
            const std::string node = nodePrefix_ + trimmed(lines[1]);
            relayed_ += node;
            toOthers(std::string(word) + "\r\n" + node);
        } else if (word == "TOI" || word == "SCORE" || word == "LOOK") {
            toOthers(trimmed(text));
        } else if (word == "ONEGAISHIMASU" && ++ready_ == 2) {
            ready_ = 0;
            queue_.push_back({&black, "STARTGAME"});
            queue_.push_back({&white, "STARTGAME"});
        }
    }

    std::string header_;
    std::string nodePrefix_;
    int tickMs_;
    // Pending deliveries as (board, text), drained by pump.
    std::deque<std::pair<Board*, std::string>> queue_;
    // Every relayed move node in order. Appended to the header, it gives the game so far, which
    // the seeds hand to a watcher or put in START.
    std::string relayed_;
    int ready_ = 0;
};

using GoTable = Table<go::OnlineGame, go::Game>;

// A click on the point (x, y) of a 19-line board, as the Go target reads it.
void goClick(GoTable& t, GoTable::Board& b, int x, int y) {
    // The action arguments are zero-based while the model gets the one-based point. Example: (4,
    // 4) is written as arguments 3, 3.
    t.act(b, 1, {x - 1, y - 1}, [x, y](go::OnlineGame& m) { m.boardClick(go::Point{x, y}); });
}

// Each block plays one game on a fresh table and writes its sessions under online_go with the
// block's name.
void goSeeds(const fs::path& root) {
    const fs::path folder = root / "online_go";
    const std::string header19 =
        ";FF[4]GN[Test]SZ[19]KM[6.5]PB[alpha]PW[beta]BR[3d]WR[2d]TM[600]BL[600]WL[600]BO[30]WO[30]OB[5]OW[5]HA[0]";
    {
        // Moves, a take-back, a watcher and chat, both pass, dame, dead stones and the count.
        GoTable t(header19, "alpha", "beta", ";", 500);
        goClick(t, t.black, 4, 4);
        // Three rounds at 500 ms: the shared clock moves 1500 ms before white's first move.
        t.tick(3);
        goClick(t, t.white, 16, 4);
        goClick(t, t.black, 4, 16);
        goClick(t, t.white, 16, 16);
        // White asks with code 3 and black answers yes with code 9. In this target, code 9 carries
        // answer(true) and code 10 answer(false).
        t.act(t.white, 3, {}, [](go::OnlineGame& m) { m.askTakeBack(); });
        t.act(t.black, 9, {}, [](go::OnlineGame& m) { m.answer(true); });
        goClick(t, t.white, 17, 16);
        // The watcher receives the header plus every node relayed so far, so it joins with the
        // moves already played.
        t.addWatcher(t.header() + t.relayed());
        // Sent to all three boards directly, not through route.
        t.toAll("CHAT\r\n\r\n12:01\r\nbeta\r\nよろしく");
        t.toAll("LOOK\r\n3\r\ngamma");
        goClick(t, t.black, 3, 3);
        goClick(t, t.white, 3, 4);
        t.act(t.black, 2, {}, [](go::OnlineGame& m) { m.pass(); });
        t.act(t.white, 2, {}, [](go::OnlineGame& m) { m.pass(); });
        t.act(t.black, 5, {}, [](go::OnlineGame& m) { m.askEndOfGame(); });
        t.act(t.white, 9, {}, [](go::OnlineGame& m) { m.answer(true); });
        goClick(t, t.black, 10, 10);
        t.act(t.black, 6, {}, [](go::OnlineGame& m) { m.askDameDone(); });
        t.act(t.white, 9, {}, [](go::OnlineGame& m) { m.answer(true); });
        goClick(t, t.black, 3, 4);
        t.act(t.black, 7, {}, [](go::OnlineGame& m) { m.askCount(); });
        // Both players answer the count question, black first.
        t.act(t.black, 9, {}, [](go::OnlineGame& m) { m.answer(true); });
        t.act(t.white, 9, {}, [](go::OnlineGame& m) { m.answer(true); });
        // Code 12 records the close request; the table runs no close of its own.
        t.act(t.black, 12, {}, [](go::OnlineGame& m) { m.closeRequested(); });
        t.write(folder, "count");
    }
    {
        // A handicap game on 9 lines that ends by resignation after a draw offer.
        GoTable t(";FF[4]GN[Nine]SZ[9]KM[0]PB[alpha]PW[beta]BR[5k]WR[1d]TM[300]BL[300]WL[300]BO[20]WO[20]OB[3]"
                  "OW[3]HA[2]",
                  "alpha", "beta", ";", 500);
        // White clicks first in this game.
        goClick(t, t.white, 5, 5);
        goClick(t, t.black, 3, 5);
        t.act(t.white, 4, {}, [](go::OnlineGame& m) { m.askDraw(); });
        t.act(t.black, 10, {}, [](go::OnlineGame& m) { m.answer(false); });
        // Two seconds of clock (4 × 500 ms) pass before white resigns.
        t.tick(4);
        t.act(t.white, 8, {}, [](go::OnlineGame& m) { m.resign(); });
        t.write(folder, "resign");
    }
    {
        // Short clocks run out; the lobby of one player loses the server and returns.
        GoTable t(";FF[4]GN[Blitz]SZ[13]KM[6.5]PB[alpha]PW[beta]BR[1k]WR[1k]TM[5]BL[5]WL[5]BO[2]WO[2]OB[1]OW[1]",
                  "alpha", "beta", ";", 500);
        goClick(t, t.black, 4, 4);
        // Black gets ERR and white ERR2. White is then restarted with START, PL[W] and the game so
        // far, and black gets RECONNECT.
        t.deliver(t.black, "ERR");
        t.deliver(t.white, "ERR2");
        t.deliver(t.white, "START\r\nPL[W]" + t.header() + t.relayed());
        t.deliver(t.black, "RECONNECT");
        t.toAll("STARTGAME");
        t.toAll("RTGAME");
        // Thirty rounds of 500 ms move the shared clock 15000 ms, ticking every board each round.
        t.tick(30);
        t.write(folder, "timeout");
    }
}

using ShogiTable = Table<shogi::OnlineGame, shogi::Game>;

// The first move of the bottom side found from (fx, fy) one cell forward or
// sideways, as the Shogi target reads it.
bool shogiMove(ShogiTable& t, ShogiTable::Board& b, int fx, int fy, int tx, int ty) {
    // A move the model or the game would refuse records nothing and returns false, so a session
    // never holds a step the target would reject.
    if (!b.model.mayPickUp() || !b.game.destinationsFor(fx, fy).has(tx, ty)) return false;
    // Action code 1 with the four coordinates and a trailing 0 argument. The move is built by the
    // board's own game from the same coordinates.
    t.act(b, 1, {fx, fy, tx, ty, 0}, [&](shogi::OnlineGame& m) { m.playMove(b.game.boardMove(fx, fy, tx, ty)); });
    return true;
}

// Each block plays one game and writes its sessions under online_shogi. The shogiMove results are
// ignored, so a refused move simply adds no step.
void shogiSeeds(const fs::path& root) {
    const fs::path folder = root / "online_shogi";
    const std::string even =
        ";FF[0]PB[sente]PW[gote]BR[1d]WR[3d]BO[30]WO[30]OB[3]OW[3]HA[平手]AP[gote vs sente]BL[600]WL[600]TM[600]";
    {
        // Pawn moves, a take-back, a watcher and chat, and a resignation.
        ShogiTable t(even, "sente", "gote", ";", 1000);
        shogiMove(t, t.black, 2, 6, 2, 5);
        t.tick(2);
        shogiMove(t, t.white, 2, 6, 2, 5);
        shogiMove(t, t.black, 7, 6, 7, 5);
        // Black asks with code 3, white answers with code 5, and black's code 9 is messageOk. The
        // codes belong to this target and differ from the Go ones.
        t.act(t.black, 3, {}, [](shogi::OnlineGame& m) { m.askTakeBack(); });
        t.act(t.white, 5, {}, [](shogi::OnlineGame& m) { m.answer(true); });
        t.act(t.black, 9, {}, [](shogi::OnlineGame& m) { m.messageOk(); });
        shogiMove(t, t.black, 6, 6, 6, 5);
        // The watcher joins with the header and the relayed moves, as in the Go game.
        t.addWatcher(t.header() + t.relayed());
        t.toAll("CHAT\r\n\r\n12:34\r\ngote\r\nよろしく");
        t.toAll("CHATSYS\r\nお知らせ");
        t.toAll("LOOK\r\n3\r\ngamma");
        shogiMove(t, t.white, 6, 6, 6, 5);
        // Black resigns with code 4; code 9 on white is then messageOk.
        t.act(t.black, 4, {}, [](shogi::OnlineGame& m) { m.resign(); });
        t.act(t.white, 9, {}, [](shogi::OnlineGame& m) { m.messageOk(); });
        t.act(t.white, 11, {}, [](shogi::OnlineGame& m) { m.closeRequested(); });
        t.write(folder, "resign");
    }
    {
        // Rooks to and fro until the position repeats, and the choice after it.
        ShogiTable t(even, "sente", "gote", ";", 1000);
        // At most four rounds of four rook moves, stopping early once either board shows the
        // choice. After that shogiMove refuses moves, so extra calls record nothing.
        for (int i = 0; i < 4 && !t.black.model.choice().shown && !t.white.model.choice().shown; ++i) {
            shogiMove(t, t.black, 7, 7, 6, 7);
            shogiMove(t, t.white, 7, 7, 6, 7);
            shogiMove(t, t.black, 6, 7, 7, 7);
            shogiMove(t, t.white, 6, 7, 7, 7);
        }
        // Only the first board whose choice may be made picks Draw (code 8, argument 1). The break
        // keeps the other board from choosing too.
        for (ShogiTable::Board* b : {&t.black, &t.white}) {
            if (b->model.choice().mayChoose) {
                t.act(*b, 8, {1}, [](shogi::OnlineGame& m) { m.choose(shogi::Choice::Draw); });
                break;
            }
        }
        // Both players then answer with code 5, black first.
        t.act(t.black, 5, {}, [](shogi::OnlineGame& m) { m.answer(true); });
        t.act(t.white, 5, {}, [](shogi::OnlineGame& m) { m.answer(true); });
        t.write(folder, "repetition");
    }
    {
        // A handicap game on short clocks: a lost connection, then the time runs out.
        ShogiTable t(";FF[0]PB[sente]PW[gote]BR[1k]WR[1d]BO[3]WO[3]OB[1]OW[1]HA[香落]BL[5]WL[5]TM[5]RE[1]",
                     "sente", "gote", ";", 1000);
        // White moves first in this handicap game.
        shogiMove(t, t.white, 2, 6, 2, 5);
        t.deliver(t.black, "ERR");
        // After ERR, black claims the win with code 10.
        t.act(t.black, 10, {}, [](shogi::OnlineGame& m) { m.claimWin(); });
        t.deliver(t.white, "ERR2");
        t.deliver(t.white, "START\r\nPL[W]" + t.header() + t.relayed());
        t.toAll("RECONNECT");
        // Twenty rounds of 1000 ms move the clock 20000 ms.
        t.tick(20);
        t.write(folder, "timeout");
    }
}

}  // namespace

// Exits with 2 unless exactly one folder argument is given. Every seed goes under that folder in
// per-target subfolders.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    fs::path root = argv[1];
    // One member record is reused by every frame that carries a record and by the record seed.
    MemberRecord record;
    record.number = 12345;
    record.name = "太郎";
    record.goRank = "3d";
    record.goRecord = "10,5";
    record.goRating = 280;
    record.shogiRank = "1k";
    record.shogiRecord = "0,0";
    record.introduction = "よろしく\r\nお願いします";
    record.status = kStatusWishing;

    frameSeed(root, "enter", EnterRoom{"taro", "pw", 12345});
    frameSeed(root, "status", OwnStatus{kStatusPlaying});
    frameSeed(root, "profile", OwnProfile{"自己紹介"});
    ToMember whisper;
    whisper.target = 7;
    whisper.message.subtype = member_subtype::kWhisper;
    whisper.message.text = "内緒";
    frameSeed(root, "whisper", whisper);
    // Copies whisper, so the target 7 and the text carry over. Only the subtype, the topic and the
    // text change.
    ToMember challenge = whisper;
    challenge.message.subtype = member_subtype::kChallenge;
    challenge.message.topic = "IGO12345_71";
    challenge.message.text = ";FF[4]SZ[19]KM[6.5]";
    frameSeed(root, "challenge", challenge);
    // Also copied from whisper, so it keeps the whisper text alongside the file name and content.
    ToMember file = whisper;
    file.message.subtype = member_subtype::kFile;
    file.message.fileName = "kifu.sgf";
    file.message.content = "(;FF[4])";
    frameSeed(root, "file", file);
    frameSeed(root, "ownrecord", OwnRecord{record});
    frameSeed(root, "chatline", RoomChatLine{"太郎 >こんにちは"});
    frameSeed(root, "entered", MemberEntered{record});
    MemberList list;
    // Two copies of the same record, so the list holds a duplicate member.
    list.members = {record, record};
    list.ownNumber = 12345;
    frameSeed(root, "list", list);
    frameSeed(root, "left", MemberLeft{7});
    frameSeed(root, "changed", MemberChanged{record});
    frameSeed(root, "statuschanged", StatusChanged{7, kStatusRefusing});
    // Reuses the whisper message, so incoming and outgoing member frames carry the same content.
    frameSeed(root, "from", FromMember{7, 45000.5, whisper.message});
    frameSeed(root, "test", TestRequest{"TEST"});
    frameSeed(root, "chat", RoomChat{7, 45000.5, "花子 >やあ"});
    // A single type byte followed by the member record's encoding, the same type-then-payload form
    // the frame seeds have.
    put(root / "frames", "record", std::string(1, '\x0d') + encodeMemberRecord(record));

    put(root / "login", "member", encodeLoginRequest("taro", "pass:word"));
    put(root / "login", "guest", encodeGuestRequest("太郎", "1d", "10k"));
    // The numbers 12345 and 99 match the credential record below, which derives its password from
    // the same pair.
    put(root / "login", "reply", encodeLoginReply({12345, 99, makeVersion(1, 0)}));
    put(root / "login", "credentials",
        lobby::encodeCredentialRecord({true, "guest12345", guestPassword(12345, 99), "12345"}));
    // The link and online seeds are written last, after every frame and login file.
    linkSeeds(root);
    goSeeds(root);
    shogiSeeds(root);
    return 0;
}
