// The lobby's windows against the real club server on loopback (and, for the
// connection failures, against a stand-in room): guest registration, refused
// logins, the room's member list, chat, whisper, status changes, leaving, the
// reconnect window and the watchdog. Screenshots go to the test output folder.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeView>
#include <QTreeWidget>

#include <sys/stat.h>

#include "lobby/CUnit.h"
#include "lobby/CUnit2.h"
#include "lobby/groupList.h"
#include "lobby/roomsession.h"
#include "lobby/ChangeStatus.h"
#include "lobby/GOIDPASS.h"
#include "lobby/GameSelectUnit.h"
#include "lobby/GuestUnit.h"
#include "lobby/HButton.h"
#include "lobby/KifuSeleUnit.h"
#include "lobby/LOGIN.h"
#include "lobby/messageUnit.h"
#include "lobby/tests/lobbyfixture.h"
#include "shared/protocol/framereader.h"
#include "shared/settings/inifile.h"
#include "shared/ui/sound.h"

namespace lobbytest {
namespace {

using lobby::Room;

// One run of text from a chat view with its foreground colour. Time, name and text of a chat line
// come out as separate fragments when they differ in colour, so each part can be checked on its
// own.
struct Fragment {
    QString text;
    QColor color;
};

// Walks every block of the document and every fragment in each block, in document order. The
// result lists the earliest text first, so a search over it finds the oldest occurrence.
std::vector<Fragment> fragments(const QTextEdit* view) {
    std::vector<Fragment> out;
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            out.push_back({it.fragment().text(), it.fragment().charFormat().foreground().color()});
    return out;
}

// The colour of the fragment that holds `text`, or an invalid colour.
QColor colorOf(const QTextEdit* view, const QString& text) {
    // Matching uses contains. A search text shorter than a fragment still finds it. A text that
    // spans two differently coloured fragments finds nothing, and the invalid colour compares
    // unequal to any expected colour.
    for (const Fragment& f : fragments(view))
        if (f.text.contains(text)) return f.color;
    return {};
}

// Reads the display text of column col for each top-level row of the model the view holds.
// Assertions on sorting compare this list against the expected order.
QStringList column(const QTreeView* view, int col) {
    QStringList out;
    const QAbstractItemModel* m = view->model();
    // Indexes are built without a parent, so only top-level rows are read.
    for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, col).data().toString();
    return out;
}

// Gives the row of name in column 0, or -1 when no row holds it. Callers assert the result is not
// negative before building an index from it.
int rowOf(const QTreeView* view, const QString& name) {
    const QStringList names = column(view, 0);
    // indexOf returns a qsizetype, so the cast narrows it to int.
    return static_cast<int>(names.indexOf(name));
}

// Creates the output folder on each call, since mkpath also succeeds when the folder exists. Then
// it renders the widget and saves it under name, taking the image format from the extension. The
// save result is not checked, so a screenshot never decides a test.
void screenshot(QWidget* w, const char* name) {
    QDir().mkpath(QStringLiteral(SUIBAN_TEST_OUTPUT));
    w->grab().save(QStringLiteral(SUIBAN_TEST_OUTPUT "/") + name);
}

// Returns only the permission bits, with the file-type bits masked off, so a result compares
// directly with 0600.
mode_t modeOf(const std::filesystem::path& p) {
    // The struct is zero-initialised. If stat fails, the mode reads as 0 and fails any permission
    // expectation.
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

// The whole line, including "name >", is the frame's text. This matches how the tests write lines
// such as "alice >..." and how the lobby's own typed lines go out.
std::string roomChat(const std::string& line) { return protocol::encode(protocol::RoomChatLine{line}); }

// One club server for the suite, with four members of known ranks.
class LobbyWindows : public ::testing::Test {
protected:
    // Runs once for the whole suite, so every test shares this server and these four accounts. The
    // fourth account field is the Go rank: the Go room later shows 3d, 5k, 2p and 1k as 三段, 5級,
    // ﾌﾟﾛ二段 and 1級.
    static void SetUpTestSuite() {
        server_ = new ClubServer;
        alice_ = {"alice", "alice", "alicepw", "3d", "1k"};
        bob_ = {"bob", "Bob", "bobpw", "5k", "2k"};
        carol_ = {"carol", "carol", "carolpw", "2p", "3k"};
        dave_ = {"dave", "dave", "davepw", "1k", "4k"};
        // The && chain stops at the first failing call, so start() runs only if all four accounts
        // were added. The result is kept rather than asserted here, so each test reports it from
        // SetUp.
        ready_ = server_->addMember(alice_) && server_->addMember(bob_) && server_->addMember(carol_) &&
                 server_->addMember(dave_) && server_->start();
    }
    // Runs after the last test of the suite. It removes the server and clears the pointer.
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        // Tests open and close many top-level windows. Without this, closing the last one would
        // make QApplication quit, and the waits that spin the event loop would stop working.
        qApp->setQuitOnLastWindowClosed(false);
        ASSERT_TRUE(ready_) << "the club server did not start";
    }

    // Builds the settings text: the real server's section, maximised room windows, and 囲碁 as the
    // chat alert word that the chat test expects to beep. extra is appended last, so a caller can
    // add further sections.
    static std::string iniText(const std::string& extra = {}) {
        return server_->serverSection() + "[wind]\nwindowmax=1\n[chat]\nbeepstring=囲碁\n" + extra;
    }

    // A lobby whose stored credentials are dave's.
    std::unique_ptr<LobbyUnderTest> daveLobby(std::uint32_t version = lobby::programVersion(),
                                              const std::string& password = "davepw") {
        // The settings are handed to the folder at construction. Credentials and version must be
        // set before create(), which builds the lobby from them.
        auto t = std::make_unique<LobbyUnderTest>(iniText());
        // The fields are: save flag, login id, password, and the member number as a string.
        t->folder.storeCredentials({true, dave_.id, password, std::to_string(dave_.number)});
        t->version = version;
        t->create();
        return t;
    }

    // Logs in with the stored credentials and enters the Go room.
    static void enterGoRoom(LobbyUnderTest& t) {
        // The order matches the user path. start() shows the login window, Connect logs in with
        // the stored credentials, room selection appears, and the Go button enters the room. Each
        // step waits for the next window to become visible.
        t.lobby->start();
        QTest::mouseClick(t.lobby->loginForm()->connectButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return t.lobby->roomSelectForm()->isVisible(); }));
        QTest::mouseClick(t.lobby->roomSelectForm()->goButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return t.lobby->chatForm()->isVisible(); }));
    }

    // These static inline members are shared by every test of the suite and set up once in
    // SetUpTestSuite.
    static inline ClubServer* server_ = nullptr;
    static inline bool ready_ = false;
    static inline MemberAccount alice_, bob_, carol_, dave_;
};

// Starts with an empty folder, so the lobby has no stored credentials and goes straight to guest
// registration.
TEST_F(LobbyWindows, GuestRegistrationStoresTheGuestsCredentialsAndEntersWithTheChosenRanks) {
    LobbyUnderTest t(iniText());
    t.create();
    lobby::Lobby& l = *t.lobby;
    l.start();
    lobby::TGuestForm* guest = l.guestForm();
    // The login window is captured too, although the guest window is the one in front.
    ASSERT_TRUE(waitUntil([&] { return guest->isVisible(); })) << "no credentials: the guest window opens";
    screenshot(l.loginForm(), "lobby-login.png");

    // OK without a name only warns.
    QTest::mouseClick(guest->okButton(), Qt::LeftButton);
    // Exactly one warning window opens for the missing name, and no registration request is sent.
    ASSERT_EQ(l.messages().openWindows().size(), 1);
    EXPECT_EQ(l.messages().openWindows().front()->windowTitle(), QStringLiteral("注意"));
    EXPECT_EQ(l.messages().openWindows().front()->text(), QStringLiteral("名前を入力して下さい！"));

    guest->nameField()->setText(QStringLiteral("太郎"));  // key clicks carry ASCII only
    guest->goRanks()->setCurrentRow(7);  // 初段; the Shogi list stays unselected
    screenshot(guest, "lobby-guest.png");
    QTest::mouseClick(guest->okButton(), Qt::LeftButton);
    // With a name filled in, the first OK only shows the confirmation panel. The second OK
    // registers.
    ASSERT_TRUE(guest->confirmationPanel()->isVisible());
    // Only the end of the text is compared. The Shogi rank reads １０級 although its list was never
    // touched.
    EXPECT_TRUE(guest->confirmationPanel()->text().endsWith(
        QStringLiteral("お名前　　：太郎\n囲碁段級位：初段\n将棋段級位：１０級")));
    screenshot(guest, "lobby-guest-confirm.png");

    // This second OK closes the guest window and starts registration with the server.
    QTest::mouseClick(guest->okButton(), Qt::LeftButton);
    EXPECT_FALSE(guest->isVisible());
    EXPECT_TRUE(l.messages().openWindows().isEmpty()) << "closing the guest window closes the messages";
    ASSERT_TRUE(waitUntil([&] { return l.roomSelectForm()->isVisible(); }));

    // The stored id is "guest" followed by the number the server issued; for example, guest4321
    // gives number "4321".
    auto stored = t.folder.storedCredentials();
    ASSERT_TRUE(stored.has_value());
    ASSERT_TRUE(stored->id.starts_with("guest"));
    // substr(5) skips the five letters of "guest". stoi throws if digits do not follow, which
    // fails the test.
    const std::int32_t number = std::stoi(stored->id.substr(5));
    EXPECT_EQ(stored->number, std::to_string(number));
    // Our server issues a guest secret: the password is not what follows from the number.
    EXPECT_NE(stored->password, lobby::base64(std::to_string(number)));
    // rfind(prefix, 0) == 0 is a starts-with test. The Base64-decoded secret must begin with the
    // number and a dash; for number 12 it begins with "12-".
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(stored->password)).toStdString().rfind(
                  std::to_string(number) + "-", 0),
              0u);
    EXPECT_TRUE(stored->save);
    // Both the main settings file and the member's own file are readable and writable by the owner
    // only.
    EXPECT_EQ(modeOf(t.folder.file("suiban.ini")), 0600u);
    const auto memberFile = t.folder.file(stored->id + ".ini");
    ASSERT_TRUE(std::filesystem::exists(memberFile));
    EXPECT_EQ(modeOf(memberFile), 0600u);
    settings::IniFile member = settings::IniFile::load(memberFile);
    // readBytes returns the stored password followed by one NUL byte, so the expected value
    // appends '\0'.
    EXPECT_EQ(member.readBytes("PASSWORD", "PASSWORD").bytes, stored->password + std::string(1, '\0'));
    // USE/ID holds the id of the member who last logged in. The login window's id field shows the
    // same id.
    EXPECT_EQ(settings::IniFile::load(t.folder.file("suiban.ini")).readString("USE", "ID", ""), stored->id);
    EXPECT_EQ(l.loginForm()->idField()->text().toStdString(), stored->id);
    screenshot(l.roomSelectForm(), "lobby-rooms.png");

    // The server took the name and the ranks of the registration: 初段 in the Go room.
    QTest::mouseClick(l.roomSelectForm()->goButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return l.chatForm()->isVisible(); }));
    // members().row looks a member up by number and returns null when that number is not in the
    // room.
    const lobby::MemberRow* own = l.chatForm()->members().row(number);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->name, "太郎");
    EXPECT_EQ(own->rank.label, "初段");
    EXPECT_EQ(l.chatForm()->windowTitle(), QStringLiteral("囲碁室"));
}

// Checks the fallback when the server's reply carries no secret.
TEST_F(LobbyWindows, AGuestOfAServerWithoutSecretsKeepsTheNumbersPassword) {
    // A login server that answers a registration with zeros in the reserved bytes.
    QTcpServer plain;
    // Port 0 lets the system choose a free port, which serverPort() reports afterwards.
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost, 0));
    QByteArray request;
    // For each connection, incoming bytes are collected in request. The handler then writes a
    // login reply that issues number 4321 with zero in the secret field, and disconnects.
    QObject::connect(&plain, &QTcpServer::newConnection, &plain, [&] {
        QTcpSocket* s = plain.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [&request, s] {
            request += s->readAll();
            const std::string reply = protocol::encodeLoginReply({4321, 0, protocol::makeVersion(1, 0)});
            s->write(reply.data(), static_cast<qint64>(reply.size()));
            s->disconnectFromHost();
        });
    });
    // Only the login address is configured, so the lobby talks to this plain server alone.
    LobbyUnderTest t("[server]\nlogin=127.0.0.1:" + std::to_string(plain.serverPort()) + "\n");
    t.create();
    t.lobby->start();
    lobby::TGuestForm* guest = t.lobby->guestForm();
    ASSERT_TRUE(waitUntil([&] { return guest->isVisible(); }));
    guest->nameField()->setText(QStringLiteral("次郎"));
    // Two presses: the first shows the confirmation, the second registers. No rank is chosen.
    QTest::mouseClick(guest->okButton(), Qt::LeftButton);
    QTest::mouseClick(guest->okButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return t.lobby->roomSelectForm()->isVisible(); }));
    // The registration request is sent as text starting with "guest:".
    EXPECT_TRUE(request.startsWith("guest:"));
    auto stored = t.folder.storedCredentials();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->id, "guest4321");
    EXPECT_EQ(stored->password, "NDMyMQ==");  // Base64 of "4321"
    EXPECT_EQ(stored->number, "4321");
}

// Runs the same login path for each refusal. Each case gets a fresh folder and lobby, so nothing
// stored by one case reaches the next.
TEST_F(LobbyWindows, RefusedLoginsShowTheirWarningsAndConnectComesBack) {
    // Listening and then closing yields a loopback port where nothing listens, so a connection to
    // it is refused.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 deadPort = closed.serverPort();
    closed.close();
    struct Case {
        const char* what;
        std::uint32_t version;
        std::string password;
        bool unreachable;
        QString textStart;
    } cases[] = {
        {"wrong password", lobby::programVersion(), "nottheword", false, QStringLiteral("ログインの手続きができません。")},
        {"program too old", protocol::makeVersion(0, 9), "davepw", false,
         QStringLiteral("パッチのアップデートをしてから接続してください。")},
        {"server unreachable", lobby::programVersion(), "davepw", true, QStringLiteral("サーバに接続できませんでした。")},
        {"login setting without a port", lobby::programVersion(), "davepw", true,
         QStringLiteral("サーバに接続できませんでした。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string ini = iniText();
        // The unreachable cases replace the whole settings text, so only the dead login address
        // remains.
        if (c.unreachable) ini = "[server]\nlogin=127.0.0.1:" + std::to_string(deadPort) + "\n";
        // This case overrides the dead port with a login setting that has no port at all. The
        // expected warning is the same as for an unreachable server.
        if (std::string_view(c.what) == "login setting without a port") ini = "[server]\nlogin=127.0.0.1\n";
        LobbyUnderTest t(ini);
        t.folder.storeCredentials({true, dave_.id, c.password, std::to_string(dave_.number)});
        t.version = c.version;
        t.create();
        t.lobby->start();
        lobby::THButton* connect = t.lobby->loginForm()->connectButton();
        QTest::mouseClick(connect, Qt::LeftButton);
        // Connect is disabled as soon as the attempt starts, so a second click cannot start
        // another login while the first runs.
        EXPECT_FALSE(connect->isEnabled());
        ASSERT_TRUE(waitUntil([&] { return !t.lobby->messages().openWindows().isEmpty(); }));
        lobby::TmessForm* message = t.lobby->messages().openWindows().front();
        EXPECT_EQ(message->windowTitle(), QStringLiteral("警告"));
        EXPECT_TRUE(message->text().startsWith(c.textStart)) << message->text().toStdString();
        // Only the too-old-program case saves a screenshot. It is the one case that is neither
        // unreachable nor using the current version.
        if (!c.unreachable && c.version != lobby::programVersion()) screenshot(message, "lobby-warning.png");
        // The warning never repeats the password, not even a wrong one.
        EXPECT_FALSE(message->text().contains(QString::fromStdString(c.password)));
        // Connect becomes enabled again after the failure, so the user can retry.
        EXPECT_TRUE(waitUntil([&] { return connect->isEnabled(); }));
        EXPECT_FALSE(t.lobby->roomSelectForm()->isVisible());
        // Each failed attempt shows exactly one warning.
        EXPECT_EQ(t.lobby->messages().openWindows().size(), 1);
    }
}

TEST_F(LobbyWindows, RoomEntryFillsTheMemberListSortedByRankAndTheHeadersSort) {
    // The three other members enter first, so dave's member list starts with four rows.
    RawMember alice, bob, carol;
    ASSERT_TRUE(alice.enter(server_->goPort, alice_));
    ASSERT_TRUE(bob.enter(server_->goPort, bob_));
    ASSERT_TRUE(carol.enter(server_->goPort, carol_));
    auto t = daveLobby();
    enterGoRoom(*t);
    lobby::TChatForm* chat = t->lobby->chatForm();
    EXPECT_FALSE(t->lobby->loginForm()->isVisible());
    EXPECT_FALSE(t->lobby->roomSelectForm()->isVisible());
    EXPECT_EQ(chat->ownNumber(), dave_.number);
    EXPECT_EQ(chat->ownRecord().name, "dave");

    QTreeView* list = chat->memberView();
    // The initial order is strongest rank first: the professional rank above three dan, then one
    // kyu, then five kyu.
    EXPECT_EQ(column(list, 0), (QStringList{"carol", "alice", "dave", "Bob"}));
    EXPECT_EQ(column(list, 1), (QStringList{"ﾌﾟﾛ二段", "三段", "1級", "5級"}));
    // Every member is in the wishing state right after entering.
    EXPECT_EQ(column(list, 2), (QStringList{"対局希望", "対局希望", "対局希望", "対局希望"}));

    QHeaderView* header = list->header();
    // Clicks 5 pixels into the header of column 0, which sorts the list by name.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(0) + 5, 5));
    // The order puts "Bob" between "alice" and "carol", so the name comparison ignores case. A
    // case-sensitive order would put "Bob" first.
    EXPECT_EQ(column(list, 0), (QStringList{"alice", "Bob", "carol", "dave"}));

    // A member who enters is announced and sorted in by the column last chosen;
    // one who leaves is announced and removed.
    bob.socket().disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return chat->members().size() == 3; }));
    EXPECT_TRUE(chat->chatView()->toPlainText().contains(QStringLiteral("Bobさんが退出しました")));
    // The remaining rows keep the name order chosen by the header click.
    EXPECT_EQ(column(list, 0), (QStringList{"alice", "carol", "dave"}));
}

TEST_F(LobbyWindows, ChatLinesShowTimeNameAndTextInTheirColoursAndTheAlertWordBeeps) {
    RawMember alice, bob;
    ASSERT_TRUE(alice.enter(server_->goPort, alice_));
    ASSERT_TRUE(bob.enter(server_->goPort, bob_));
    auto t = daveLobby();
    enterGoRoom(*t);
    lobby::TChatForm* chat = t->lobby->chatForm();
    // The spy counts each beep, so the test can tell a beeping line from a silent one.
    QSignalSpy beeps(&t->lobby->sound(), &ui::SoundPlayer::beeped);
    QTextEdit* view = chat->chatView();

    alice.send(roomChat("alice >囲碁しましょう"));
    ASSERT_TRUE(waitUntil([&] { return view->toPlainText().contains(QStringLiteral("囲碁しましょう")); }));
    // The multiline option anchors ^ and $ at each line, so the whole chat line must read "hh:mm
    // alice >text" with nothing more.
    const QRegularExpression line(QStringLiteral("^\\d\\d:\\d\\d alice >囲碁しましょう$"),
                                  QRegularExpression::MultilineOption);
    EXPECT_TRUE(line.match(view->toPlainText()).hasMatch()) << view->toPlainText().toStdString();
    // The name with its " >" is one fragment and the text another, each in its own colour.
    EXPECT_EQ(colorOf(view, QStringLiteral("alice >")), QColor(255, 128, 64));        // color03
    EXPECT_EQ(colorOf(view, QStringLiteral("囲碁しましょう")), QColor(78, 129, 27));   // color01
    // Takes the second-to-last newline-separated section, which is the latest line when the text
    // ends with a line break. Its first six characters are the time and the space after it, such
    // as "12:34 ".
    const QString time = view->toPlainText().section('\n', -2, -2).left(6);
    EXPECT_EQ(colorOf(view, time), QColor(104, 104, 255));                           // color02
    // alice's line contains the alert word 囲碁, so it beeps exactly once.
    EXPECT_EQ(beeps.count(), 1);

    // Bob is muted: his line is neither shown nor beeps, even with the alert word.
    int bobRow = rowOf(chat->memberView(), QStringLiteral("Bob"));
    ASSERT_GE(bobRow, 0);
    // Mute acts on the selected row, so Bob's row is selected first.
    chat->memberView()->selectionModel()->select(chat->memberView()->model()->index(bobRow, 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // A checkable action toggles on trigger. Unchecking first makes trigger() leave it checked, as
    // a click on the unchecked item would.
    chat->muteAction()->setChecked(false);
    chat->muteAction()->trigger();  // as a click on the unchecked popup item
    ASSERT_TRUE(chat->members().row(bob_.number)->muted);
    bob.send(roomChat("Bob >囲碁 secret"));
    // Once another member has Bob's line, the server has sent it to the lobby too,
    // so the lobby receives it before alice's next line.
    ASSERT_TRUE(alice.waitFor(protocol::from_server::kRoomChat, [](const RawMember::Frame& f) {
        return f.payload.find("secret") != std::string::npos;
    }));
    // alice's second line is a marker: once it shows, Bob's earlier line has already been handled.
    alice.send(roomChat("alice >after"));
    ASSERT_TRUE(waitUntil([&] { return view->toPlainText().contains(QStringLiteral("after")); }));
    EXPECT_FALSE(view->toPlainText().contains(QStringLiteral("secret")));
    // Bob's line held the alert word, but the count is still one, so a muted member never beeps.
    EXPECT_EQ(beeps.count(), 1);

    // Typing: spaces only send nothing; a line goes out as "own name >text" and
    // is shown when the server relays it.
    QLineEdit* input = chat->input();
    // A line of spaces only sends nothing. The input is still emptied.
    QTest::keyClicks(input, QStringLiteral("   "));
    QTest::keyClick(input, Qt::Key_Return);
    // Surrounding spaces are trimmed: "  hello " goes out as "dave >hello", with the own name and
    // " >" in front.
    QTest::keyClicks(input, QStringLiteral("  hello "));
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_TRUE(input->text().isEmpty());
    // Skips chat frames from other members and takes the first whose sender is dave's number.
    auto relayed = alice.waitFor(protocol::from_server::kRoomChat, [&](const RawMember::Frame& f) {
        protocol::RoomChat c;
        return protocol::decode(protocol::FrameView{f.type, f.payload}, c) && c.sender == dave_.number;
    });
    ASSERT_TRUE(relayed.has_value());
    protocol::RoomChat first;
    // The return value is not checked because the waitFor predicate already decoded this same
    // frame.
    protocol::decode(protocol::FrameView{relayed->type, relayed->payload}, first);
    // The typed line reaches the other member exactly as "own name >text".
    EXPECT_EQ(first.line, "dave >hello");
    ASSERT_TRUE(waitUntil([&] { return view->toPlainText().contains(QStringLiteral("dave >hello")); }));

    // Clicking a phrase fills the input line; a heading does nothing.
    QTreeWidget* phrases = chat->phraseTree();
    // The phrase tree must have been loaded when the room window opened.
    ASSERT_GT(phrases->topLevelItemCount(), 0);
    QTreeWidgetItem* heading = phrases->topLevelItem(0);
    // The heading is expanded so its first child has a visible rectangle to click.
    phrases->expandItem(heading);
    QTest::mouseClick(phrases->viewport(), Qt::LeftButton, {}, phrases->visualItemRect(heading).center());
    EXPECT_TRUE(input->text().isEmpty());
    QTreeWidgetItem* phrase = heading->child(0);
    QTest::mouseClick(phrases->viewport(), Qt::LeftButton, {}, phrases->visualItemRect(phrase).center());
    EXPECT_EQ(input->text(), phrase->text(0));
    // The cursor ends after the inserted phrase, so typing continues at the end.
    EXPECT_EQ(input->cursorPosition(), input->text().size());
}

TEST_F(LobbyWindows, AWhisperArrivesInTheWhisperColourAndAStatusChangeShowsOnBothSides) {
    RawMember alice;
    ASSERT_TRUE(alice.enter(server_->goPort, alice_));
    auto t = daveLobby();
    enterGoRoom(*t);
    lobby::TChatForm* chat = t->lobby->chatForm();

    // The whisper is addressed to dave's member number. The lobby shows it under the sender's
    // name, "alice >", in the whisper colour.
    protocol::ToMember whisper{dave_.number, protocol::MemberMessage{protocol::member_subtype::kWhisper, "", "内緒の話", "", ""}};
    alice.send(protocol::encode(whisper));
    ASSERT_TRUE(waitUntil([&] { return chat->chatView()->toPlainText().contains(QStringLiteral("内緒の話")); }));
    EXPECT_TRUE(chat->chatView()->toPlainText().contains(QStringLiteral("alice >内緒の話")));
    EXPECT_EQ(colorOf(chat->chatView(), QStringLiteral("内緒の話")), QColor(48, 97, 97));  // color04

    // Own status: 対局希望 after entering (announced by the lobby, echoed by the server).
    ASSERT_TRUE(waitUntil([&] { return chat->ownStatus() == protocol::kStatusWishing; }));
    // The status window opens with the current state checked: wishing after entry.
    chat->statusAction()->trigger();
    lobby::TChangeST* status = t->lobby->statusForm();
    ASSERT_TRUE(status->isVisible());
    EXPECT_TRUE(status->wishButton()->isChecked());
    // Choosing refuse and pressing set hides the window at once. The change is then sent to the
    // server.
    status->refuseButton()->setChecked(true);
    QTest::mouseClick(status->setButton(), Qt::LeftButton);
    EXPECT_FALSE(status->isVisible());
    auto seen = alice.waitFor(protocol::from_server::kStatusChanged, [&](const RawMember::Frame& f) {
        protocol::StatusChanged s;
        // alice's socket must receive a status frame for dave's number carrying 6.
        return protocol::decode(protocol::FrameView{f.type, f.payload}, s) && s.member == dave_.number && s.status == 6;
    });
    EXPECT_TRUE(seen.has_value()) << "the other member sees the change";
    ASSERT_TRUE(waitUntil([&] { return chat->ownStatus() == protocol::kStatusRefusing; }));
    // Once the server confirms the change, dave's own row shows 対局拒否 as well.
    EXPECT_EQ(chat->members().row(dave_.number)->status, "対局拒否");

    // A change made by another member updates both the stored row and the visible text in column
    // 2.
    alice.send(protocol::encode(protocol::OwnStatus{protocol::kStatusRefusing}));
    ASSERT_TRUE(waitUntil([&] { return chat->members().row(alice_.number)->status == "対局拒否"; }));
    const int aliceRow = rowOf(chat->memberView(), QStringLiteral("alice"));
    EXPECT_EQ(chat->memberView()->model()->index(aliceRow, 2).data().toString(), QStringLiteral("対局拒否"));
}

TEST_F(LobbyWindows, LeavingClosesTheRoomWindowAndTheLoginWindowReturns) {
    auto t = daveLobby();
    enterGoRoom(*t);
    lobby::TChatForm* chat = t->lobby->chatForm();
    // The first leave request only marks the room as leaving and asks the server. The window
    // closes when the server ends the session.
    chat->leaveAction()->trigger();
    EXPECT_TRUE(chat->leaving());
    EXPECT_TRUE(chat->isVisible()) << "the first 退室 only asks the server";
    ASSERT_TRUE(waitUntil([&] { return !chat->isVisible(); }));
    EXPECT_TRUE(t->lobby->loginForm()->isVisible());
    // Because leaving was asked for, the end of the connection does not open the reconnect window.
    EXPECT_FALSE(t->lobby->reconnectForm()->isVisible());
    EXPECT_FALSE(t->lobby->roomSelectForm()->guarded()) << "the member may choose a room again";
}

TEST_F(LobbyWindows, ScreenshotOfARoomWithMembersAndChat) {
    RawMember alice, bob;
    ASSERT_TRUE(alice.enter(server_->goPort, alice_));
    ASSERT_TRUE(bob.enter(server_->goPort, bob_));
    auto t = daveLobby();
    enterGoRoom(*t);
    lobby::TChatForm* chat = t->lobby->chatForm();
    // windowmax=1 opens the room window maximised. The state is cleared so the resize takes effect
    // and the screenshot has a fixed size.
    chat->setWindowState(Qt::WindowNoState);
    chat->resize(800, 545);
    // carol enters after dave, so her arrival is announced in the chat.
    RawMember carol;
    ASSERT_TRUE(carol.enter(server_->goPort, carol_));
    alice.send(roomChat("alice >こんにちは、よろしくお願いします"));
    bob.send(roomChat("Bob >一局いかがですか？ 十九路、互先でお願いします。長い行は折り返されても名前の下に揃います。"));
    carol.send(protocol::encode(protocol::ToMember{dave_.number, {protocol::member_subtype::kWhisper, "", "後で検討しましょう", "", ""}}));
    alice.send(roomChat("alice >囲碁の勉強会は今夜です"));
    // 勉強会 appears only in the last line sent, so its arrival means the earlier lines are shown
    // too.
    ASSERT_TRUE(waitUntil([&] { return chat->chatView()->toPlainText().contains(QStringLiteral("勉強会")); }));
    // A short wait lets the view lay out and paint before the grab.
    QTest::qWait(50);
    screenshot(chat, "lobby-room.png");
}

// ----- Connection failures, against a stand-in room -----------------------------------

class LobbyConnection : public ::testing::Test {
protected:
    // Only the Go room address is set, pointing at the FakeRoom. windowmax=0 also makes the lobby
    // write each frame's type into the chat.
    void SetUp() override {
        qApp->setQuitOnLastWindowClosed(false);
        t_ = std::make_unique<LobbyUnderTest>("[server]\nigo1=127.0.0.1:" + std::to_string(room_.port()) +
                                              "\n[wind]\nwindowmax=0\n");
        // dave's record, with member number 4, is stored before create() so the lobby reads it at
        // construction.
        t_->folder.storeCredentials({true, "dave", "davepw", "4"});
        t_->create();
    }

    // Chooses the Go room and answers the entry with a member list.
    void enter() {
        // Enters the room directly, without the login steps.
        t_->lobby->chooseRoom(Room::Go);
        // Waits for at least 22 bytes, then compares the whole received buffer. A missing or extra
        // byte fails the equality.
        ASSERT_TRUE(waitUntil([&] { return room_.received().size() >= 3 + 8 + 11; }));
        std::string expected = "777";
        protocol::append(expected, protocol::EnterRoom{"dave", "davepw", 4});
        EXPECT_EQ(room_.received().toStdString(), expected);
        // Answering the entry with a member list completes it, and the room window appears. The
        // list holds alice as number 3 and dave as number 4.
        protocol::MemberList list{{memberRecord(3, "alice", 280), memberRecord(4, "dave", 200)}, 4};
        room_.send(protocol::encode(list));
        ASSERT_TRUE(waitUntil([&] { return t_->lobby->chatForm()->isVisible(); }));
    }

    FakeRoom room_;
    std::unique_ptr<LobbyUnderTest> t_;
};

TEST_F(LobbyConnection, ALostConnectionBringsUpTheReconnectWindowAndConnectTriesOnce) {
    enter();
    lobby::TChatForm* chat = t_->lobby->chatForm();
    ASSERT_TRUE(chat->chatEnabled());
    EXPECT_EQ(chat->members().size(), 2u);
    // windowmax off: the type of each frame is written into the chat display.
    room_.send(protocol::encode(protocol::KeepAlive{}));
    // With windowmax off, the frame's type is the first line of the chat display.
    EXPECT_TRUE(waitUntil([&] { return chat->chatView()->toPlainText().startsWith(QStringLiteral("18\n")); }));
    // abort() drops the connection at once, as a network loss would.
    room_.client()->abort();
    lobby::TIDPASSForm* reconnect = t_->lobby->reconnectForm();
    ASSERT_TRUE(waitUntil([&] { return reconnect->isVisible(); }));
    EXPECT_EQ(reconnect->messageLabel()->text(), QStringLiteral("接続が切れています。接続を試みますか？"));
    // The room window stays open but chat is disabled while disconnected.
    EXPECT_FALSE(chat->chatEnabled());
    EXPECT_TRUE(chat->isVisible());

    // Two quick presses. Only the first may start a connection.
    QTest::mouseClick(reconnect->connectButton(), Qt::LeftButton);
    QTest::mouseClick(reconnect->connectButton(), Qt::LeftButton);
    // The FakeRoom counts every connection. The first entry was one, so a count of two with the
    // entry prefix means one reconnect.
    ASSERT_TRUE(waitUntil([&] { return room_.connections() == 2 && room_.received().startsWith("777"); }));
    // The extra wait gives a second reconnect time to show before the count is checked.
    QTest::qWait(100);
    EXPECT_EQ(room_.connections(), 2) << "only the first press counts";
    // The new member list replaces the old one, so only dave remains.
    room_.send(protocol::encode(protocol::MemberList{{memberRecord(4, "dave", 200)}, 4}));
    ASSERT_TRUE(waitUntil([&] { return !reconnect->isVisible(); }));
    EXPECT_EQ(chat->members().size(), 1u);
}

TEST_F(LobbyConnection, ConnectWorksAgainAfterAnAttemptWhileTheServerWasDown) {
    enter();
    // Closing the listener before dropping the client makes the next reconnect attempt fail.
    room_.stopListening();
    room_.client()->abort();
    lobby::TIDPASSForm* reconnect = t_->lobby->reconnectForm();
    ASSERT_TRUE(waitUntil([&] { return reconnect->isVisible(); }));
    // The server is down: the attempt fails and the window asks again.
    QSignalSpy closed(t_->lobby->chatForm(), &lobby::TChatForm::connectionClosed);
    QTest::mouseClick(reconnect->connectButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return closed.count() == 1; }));
    EXPECT_TRUE(reconnect->isVisible());
    EXPECT_TRUE(reconnect->connectButton()->isEnabled());
    // The server is back: the next 接続 connects and the room comes back.
    ASSERT_TRUE(room_.listenAgain());
    QTest::mouseClick(reconnect->connectButton(), Qt::LeftButton);
    // The failed attempt never reached the FakeRoom, so the successful one is the second
    // connection.
    ASSERT_TRUE(waitUntil([&] { return room_.connections() == 2 && room_.received().startsWith("777"); }));
    room_.send(protocol::encode(protocol::MemberList{{memberRecord(4, "dave", 200)}, 4}));
    ASSERT_TRUE(waitUntil([&] { return !reconnect->isVisible(); }));
    EXPECT_TRUE(t_->lobby->chatForm()->chatEnabled());
}

TEST_F(LobbyConnection, FortyOneSilentSecondsBringUpTheReconnectWindow) {
    enter();
    lobby::TChatForm* chat = t_->lobby->chatForm();
    // The test clock is advanced by hand, and each watchdogTick checks the silence once. At 40
    // seconds without a frame nothing happens.
    t_->clock.advance(std::chrono::seconds(40));
    chat->watchdogTick();
    EXPECT_FALSE(t_->lobby->reconnectForm()->isVisible());
    // The wait lets the frame arrive, resetting the silence to zero at the current clock time.
    room_.send(protocol::encode(protocol::KeepAlive{}));  // any frame feeds the clock
    QTest::qWait(100);
    // Again 40 seconds since the last frame: still below the limit.
    t_->clock.advance(std::chrono::seconds(40));
    chat->watchdogTick();
    EXPECT_FALSE(t_->lobby->reconnectForm()->isVisible());
    // One more second makes 41 seconds of silence. The reconnect window opens and chat is
    // disabled.
    t_->clock.advance(std::chrono::seconds(1));
    chat->watchdogTick();
    EXPECT_TRUE(t_->lobby->reconnectForm()->isVisible());
    EXPECT_FALSE(chat->chatEnabled());
}

TEST_F(LobbyConnection, AnnouncementsNoticesAndUnknownFramesInOneChunk) {
    enter();
    lobby::TChatForm* chat = t_->lobby->chatForm();
    std::string chunk;
    // All frames go in one send, so the lobby must split them from one read.
    protocol::appendFrame(chunk, 3, "abc");  // a type the lobby has no use for
    protocol::append(chunk, protocol::Announcement{"まもなくメンテナンスです"});
    protocol::append(chunk, protocol::FromMember{3, 46000.5, {protocol::member_subtype::kNotice, "", "お知らせです", "", ""}});
    // Number 99 is not in the room, so its departure produces no notice. The single leave notice
    // counted below is alice's.
    protocol::append(chunk, protocol::MemberLeft{99});  // nobody: no notice
    // alice leaves before her whisper arrives, so her name comes from the cache.
    protocol::append(chunk, protocol::MemberLeft{3});
    // A whisper from a member who has left is named from the name cache.
    protocol::append(chunk, protocol::FromMember{3, 46000.5, {protocol::member_subtype::kWhisper, "", "まだいます", "", ""}});
    room_.send(chunk);
    ASSERT_TRUE(waitUntil([&] { return chat->chatView()->toPlainText().contains(QStringLiteral("まだいます")); }));
    // Only dave remains after alice's departure.
    EXPECT_EQ(chat->members().size(), 1u);
    const QString text = chat->chatView()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("12:00 alice >まだいます")));
    EXPECT_TRUE(text.contains(QStringLiteral("まもなくメンテナンスです")));
    // Announcements use their own colour.
    EXPECT_EQ(colorOf(chat->chatView(), QStringLiteral("まもなくメンテナンスです")), QColor(251, 0, 157));  // color05
    EXPECT_TRUE(text.contains(QStringLiteral("aliceさんが退出しました")));
    EXPECT_EQ(text.count(QStringLiteral("さんが退出しました")), 1);
    QStringList messages;
    // Both the frame of unknown type and the notice open information windows.
    for (lobby::TmessForm* m : t_->lobby->messages().openWindows()) {
        EXPECT_EQ(m->windowTitle(), QStringLiteral("情報"));
        messages << m->text();
    }
    // The unknown frame's window comes first, because its frame came first in the chunk.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("破損の恐れ")));
    EXPECT_EQ(messages[1], QStringLiteral("お知らせです"));
}

TEST_F(LobbyConnection, CancelInTheReconnectWindowReturnsToTheLoginWindow) {
    enter();
    room_.client()->abort();
    lobby::TIDPASSForm* reconnect = t_->lobby->reconnectForm();
    ASSERT_TRUE(waitUntil([&] { return reconnect->isVisible(); }));
    // Cancel closes the reconnect window and the room window and returns to login.
    QTest::mouseClick(reconnect->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(reconnect->isVisible());
    EXPECT_FALSE(t_->lobby->chatForm()->isVisible());
    EXPECT_TRUE(t_->lobby->loginForm()->isVisible());
}

TEST_F(LobbyConnection, OnlyTheFirstRoomClickConnectsAndTheShogiRoomShowsItsOwnMenus) {
    // Both room settings point at the stand-in room.
    settings::IniFile ini = settings::IniFile::load(t_->folder.file("suiban.ini"));
    ini.writeString("server", "darido1", "127.0.0.1:" + std::to_string(room_.port()));
    ini.save(t_->folder.file("suiban.ini"));
    t_->lobby.reset();
    t_->create();
    lobby::TGameSelectForm* rooms = t_->lobby->roomSelectForm();
    // Shows room selection directly, without logging in.
    rooms->showForChoice();
    // Two Shogi clicks and a Go click: only the first click starts a connection, and the room
    // stays Shogi.
    QTest::mouseClick(rooms->shogiButton(), Qt::LeftButton);
    QTest::mouseClick(rooms->shogiButton(), Qt::LeftButton);
    QTest::mouseClick(rooms->goButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return room_.connections() >= 1; }));
    // The wait gives any further connection time to appear before the count is checked.
    QTest::qWait(200);
    EXPECT_EQ(room_.connections(), 1);
    lobby::TChatForm* chat = t_->lobby->chatForm();
    EXPECT_EQ(t_->lobby->room, Room::Shogi);
    EXPECT_EQ(chat->windowTitle(), QStringLiteral("将棋室"));
    // The Shogi room shows only its own settings menu.
    EXPECT_FALSE(chat->goSettingsAction()->isVisible());
    EXPECT_TRUE(chat->shogiSettingsAction()->isVisible());
    // The Shogi room's phrases are loaded into the tree.
    ASSERT_GT(chat->phraseTree()->topLevelItemCount(), 0);
    room_.send(protocol::encode(protocol::MemberList{{memberRecord(4, "dave", 200)}, 4}));
    ASSERT_TRUE(waitUntil([&] { return chat->isVisible(); }));
    EXPECT_FALSE(rooms->isVisible());
    // The room-choice guard is cleared once the member list arrives, so a later choice works
    // again.
    EXPECT_FALSE(rooms->guarded()) << "the guard is reset once the room is entered";
}

TEST_F(LobbyConnection, TheStatusWindowFollowsTheOwnStatus) {
    // The status window is driven directly with openFor, without a room entry.
    lobby::TChangeST* status = t_->lobby->statusForm();
    struct Case {
        std::int32_t own;
        bool opens;
        bool enabled;
        bool wishChecked;
    } cases[] = {{6, true, true, false}, {7, true, true, true}, {9, true, false, false},
                 {8, false, false, false}, {10, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.own);
        // Hiding first keeps one case from carrying visibility into the next.
        status->hide();
        EXPECT_EQ(status->openFor(c.own), c.opens);
        EXPECT_EQ(status->isVisible(), c.opens);
        if (!c.opens) continue;
        EXPECT_EQ(status->wishButton()->isEnabled(), c.enabled);
        EXPECT_EQ(status->refuseButton()->isEnabled(), c.enabled);
        // Checked states are compared only while the buttons are enabled.
        if (c.enabled) {
            EXPECT_EQ(status->wishButton()->isChecked(), c.wishChecked);
        }
    }
    // With an empty member list 状態変更 opens nothing.
    status->hide();
    // No room was entered here, so the member list is empty and the status window stays closed.
    t_->lobby->chatForm()->changeStatusClicked();
    EXPECT_FALSE(status->isVisible());
}

TEST_F(LobbyConnection, ChangingTheIdFillsThePasswordFromTheMembersSettingsFile) {
    settings::IniFile member;
    // The member file stores the password with a trailing NUL, as registration writes it. The
    // field shows it without the NUL.
    member.writeBytes("PASSWORD", "PASSWORD", std::string("hanapw\0", 7));
    member.save(t_->folder.file("hana.ini"));
    lobby::TLOGINForm* login = t_->lobby->loginForm();
    EXPECT_EQ(login->idField()->text(), QStringLiteral("dave"));
    EXPECT_EQ(login->passwordField()->text(), QStringLiteral("davepw"));  // from the stored record
    EXPECT_EQ(login->passwordField()->echoMode(), QLineEdit::Password);
    // Setting the id looks for a settings file of that name in the folder and fills the password
    // from it.
    login->idField()->setText(QStringLiteral("hana"));
    EXPECT_EQ(login->passwordField()->text(), QStringLiteral("hanapw"));
    // A missing file leaves the previous password in place.
    login->idField()->setText(QStringLiteral("nobody"));  // no file: the field stays
    EXPECT_EQ(login->passwordField()->text(), QStringLiteral("hanapw"));
    // An id containing a path is not looked up, so the field stays unchanged.
    login->idField()->setText(QStringLiteral("../hana"));  // never a file outside the folder
    EXPECT_EQ(login->passwordField()->text(), QStringLiteral("hanapw"));
}

TEST(THButton, CentresThePictureAndADoubleClickIsASecondPress) {
    struct Case {
        QSize client, picture;
        bool pressed;
        QPoint at;
    } cases[] = {
        {{100, 50}, {60, 20}, false, {20, 15}},
        {{101, 51}, {60, 20}, false, {20, 15}},   // halves round toward zero
        {{100, 50}, {60, 20}, true, {21, 16}},    // pressed: one pixel right and down
        {{40, 20}, {60, 30}, false, {-10, -5}},   // larger than the button: still centred
        {{41, 21}, {60, 30}, false, {-9, -4}},
    };
    // The position is half the size difference on each axis, rounded toward zero, plus one pixel
    // when pressed. For example, (100-60)/2=20 and (50-20)/2=15, while (41-60)/2 = -19/2 = -9 and
    // (21-30)/2 = -4.
    for (const Case& c : cases) {
        EXPECT_EQ(lobby::THButton::picturePosition(c.client, c.picture, c.pressed), c.at)
            << c.client.width() << "x" << c.client.height();
    }

    lobby::THButton button;
    QPixmap face(60, 20);
    face.fill(Qt::red);
    button.setPicture(face);
    button.resize(100, 50);
    button.show();
    int clicks = 0;
    // Counts clicked emissions, one for each completed press.
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    // What a platform sends for a double click: press, release, double click, release.
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseDClick(&button, Qt::LeftButton);
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    // The picture is drawn centred: its colour at the middle, the fill colour at the edge.
    button.setColor(Qt::blue);
    QImage shot = button.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(50, 25)), QColor(Qt::red));
    EXPECT_EQ(QColor(shot.pixel(10, 25)), QColor(Qt::blue));
    int drawn = 0;
    // The draw callback runs once per paint, and one grab paints once.
    button.setOnDraw([&](lobby::THButton*, QPainter&, lobby::THButton::ItemState) { ++drawn; });
    button.grab();
    EXPECT_EQ(drawn, 1);
}

TEST_F(LobbyConnection, RecordModeStartsTheBoardProgramFromTheProgramFolderWithoutArguments) {
    // An empty file named TokiGo in the folder is enough for it to be started.
    QFile go(t_->folder.path() + "/TokiGo");
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();
    t_->lobby->start();
    QTest::mouseClick(t_->lobby->loginForm()->recordButton(), Qt::LeftButton);
    // The record button opens the record mode window instead of connecting.
    ASSERT_TRUE(t_->lobby->recordModeForm()->isVisible());
    QTest::mouseClick(t_->lobby->recordModeForm()->goButton(), Qt::LeftButton);
    EXPECT_FALSE(t_->lobby->recordModeForm()->isVisible());
    // "TokiGo.exe" names the file without ".exe" when only that one exists.
    EXPECT_EQ(t_->started, QStringList{t_->folder.path() + "/TokiGo"});
    // The stored id is written back as the last used id when the record mode starts.
    EXPECT_EQ(settings::IniFile::load(t_->folder.file("suiban.ini")).readString("USE", "ID", ""), "dave");
}

// ----- Member windows: profiles, challenges, watching -------------------------------------

// A lobby against a stand-in room, entered with dave (4) beside erin (9) and frank (12).
class MemberWindows : public ::testing::Test {
protected:
    void SetUp() override {
        qApp->setQuitOnLastWindowClosed(false);
        // Both rooms point at the same FakeRoom, and room windows open maximised.
        t_ = std::make_unique<LobbyUnderTest>("[server]\nigo1=127.0.0.1:" + std::to_string(room_.port()) +
                                              "\ndarido1=127.0.0.1:" + std::to_string(room_.port()) +
                                              "\n[wind]\nwindowmax=1\n");
        t_->folder.storeCredentials({true, "dave", "davepw", "4"});
        // Each link the lobby creates is kept in link_, so a test can see which boards were
        // launched and what was sent to them. link_ stays null until the lobby asks for a link.
        t_->makeLink = [this] {
            auto link = std::make_unique<RecordingLink>();
            link_ = link.get();
            return link;
        };
        t_->create();
    }

    void enter(Room room = Room::Go) {
        t_->lobby->chooseRoom(room);
        ASSERT_TRUE(waitUntil([&] { return room_.received().startsWith("777"); }));
        // erin's record "12,5" and her introduction feed the profile window's labels. frank's
        // extra argument makes him refuse games.
        protocol::MemberRecord erin = memberRecord(9, "erin", 175);
        erin.goRecord = "12,5";
        erin.shogiRecord = "12,5";
        erin.introduction = "こんにちは。よろしくお願いします。";
        room_.send(protocol::encode(protocol::MemberList{
            {erin, memberRecord(12, "frank", 300, 6), memberRecord(4, "dave", 200)}, 4}));
        ASSERT_TRUE(waitUntil([&] { return chat()->isVisible(); }));
        // Setting dave's own status to 7 makes the room ready for challenges. Tests start only
        // once the lobby shows it.
        room_.send(protocol::encode(protocol::StatusChanged{4, 7}));
        ASSERT_TRUE(waitUntil([&] { return chat()->ownStatus() == 7; }));
    }

    lobby::TChatForm* chat() const { return t_->lobby->chatForm(); }

    // An assertion failure here ends only this helper.
    void select(const QString& name) {
        QTreeView* list = chat()->memberView();
        int row = rowOf(list, name);
        ASSERT_GE(row, 0);
        list->selectionModel()->select(list->model()->index(row, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    // Counts the frames of one type that the FakeRoom has received so far, in arrival order.
    int countFrames(std::uint8_t type) const {
        int n = 0;
        for (const ReceivedFrame& f : room_.frames()) n += f.type == type;
        return n;
    }

    FakeRoom room_;
    std::unique_ptr<LobbyUnderTest> t_;
    RecordingLink* link_ = nullptr;
};

TEST_F(MemberWindows, TheOwnProfileIsEditableAndClosingSendsTheIntroductionOnce) {
    enter();
    select(QStringLiteral("dave"));
    // A double click on the own row comes before the explicit details call. Both lead to the same
    // "PROFILE" window.
    QTest::mouseDClick(chat()->memberView()->viewport(), Qt::LeftButton, {},
                       chat()->memberView()->visualRect(chat()->memberView()->currentIndex()).center());
    chat()->memberDetailsClicked();
    lobby::TForm2* w = chat()->memberWindow("PROFILE");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    // The own introduction can be edited, and the own profile offers no challenge.
    EXPECT_FALSE(w->introduction()->isReadOnly());
    EXPECT_FALSE(w->challengeButton()->isEnabled());
    w->introduction()->setPlainText(QStringLiteral("初心者です"));
    QTest::mouseClick(w->closeButton(), Qt::LeftButton);
    // Closing after an edit sends the introduction once and destroys the window.
    ASSERT_TRUE(waitUntil([&] { return countFrames(protocol::to_server::kOwnProfile) == 1; }));
    EXPECT_EQ(chat()->memberWindow("PROFILE"), nullptr);
    // Opening and closing again without an edit sends nothing more.
    chat()->memberDetailsClicked();
    QTest::mouseClick(chat()->memberWindow("PROFILE")->closeButton(), Qt::LeftButton);
    // A status frame sent afterwards arrives after anything the close sent.
    const int statuses = countFrames(protocol::to_server::kOwnStatus);
    // A status frame is a marker. The FakeRoom receives frames in sending order, so once it counts
    // this one, anything from the close has arrived.
    chat()->announceStatus(7);
    ASSERT_TRUE(waitUntil([&] { return countFrames(protocol::to_server::kOwnStatus) == statuses + 1; }));
    EXPECT_EQ(countFrames(protocol::to_server::kOwnProfile), 1);
}

TEST_F(MemberWindows, AnotherMembersProfileShowsTheRecordAndTheHiddenWordUnlocksTransfer) {
    enter();
    select(QStringLiteral("erin"));
    chat()->memberDetailsClicked();
    lobby::TForm2* w = chat()->memberWindow("IGO9_40");
    ASSERT_NE(w, nullptr);
    // The record "12,5" is shown as 12 wins and 5 losses.
    EXPECT_EQ(w->winsLabel()->text(), QStringLiteral("勝率\t12勝5敗"));
    EXPECT_EQ(w->nameLabel()->text(), QStringLiteral("名前\terin"));
    EXPECT_TRUE(w->introduction()->isReadOnly());
    EXPECT_TRUE(w->challengeButton()->isEnabled());
    EXPECT_FALSE(w->transferButton()->isVisible());
    screenshot(w, "lobby-profile.png");
    // Typing this word into the whisper line and pressing Return shows the transfer button. It
    // also clears the input instead of sending a whisper.
    QTest::keyClicks(w->whisperInput(), QStringLiteral("MARVEN"));
    QTest::keyClick(w->whisperInput(), Qt::Key_Return);
    EXPECT_TRUE(w->transferButton()->isVisible());
    EXPECT_TRUE(w->whisperInput()->text().isEmpty());
    // Muting from the profile mutes the row.
    QTest::mouseClick(w->muteBox(), Qt::LeftButton);
    EXPECT_TRUE(chat()->members().row(9)->muted);

    select(QStringLiteral("frank"));  // refusing games
    chat()->memberDetailsClicked();
    // frank refuses games, so his profile's challenge button is disabled.
    EXPECT_FALSE(chat()->memberWindow("IGO12_40")->challengeButton()->isEnabled());
}

TEST_F(MemberWindows, AChallengeShowsTheConditionsThenTheWaitingWindow) {
    enter();
    select(QStringLiteral("erin"));
    chat()->challengeAction()->trigger();
    lobby::TForm2* w = chat()->memberWindow("IGO9_40");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    // The challenge opens on the conditions page.
    EXPECT_EQ(w->pages()->currentWidget(), w->conditionsPage());
    // The challenger takes the side shown as 白.
    EXPECT_EQ(w->firstLabel()->text(), QStringLiteral("白"));
    EXPECT_EQ(w->firstName()->text(), QStringLiteral("dave"));
    EXPECT_EQ(w->sendButton()->text(), QStringLiteral("条件申込み"));
    EXPECT_FALSE(w->acceptButton()->isVisible());
    // The handicap and komi lists start at ３子 and ４目半.
    EXPECT_EQ(w->handicapList()->currentText(), QStringLiteral("３子"));
    EXPECT_EQ(w->komiList()->currentText(), QStringLiteral("４目半"));
    screenshot(w, "lobby-conditions-go.png");
    // A 9-line board hides the handicap and komi lists.
    w->boardSizeList()->setCurrentIndex(0);
    // setCurrentIndex alone does not emit activated, so the signal is emitted by hand, as a user
    // choice would.
    emit w->boardSizeList()->activated(0);
    EXPECT_FALSE(w->handicapList()->isVisible());
    EXPECT_FALSE(w->komiList()->isVisible());

    QTest::mouseClick(w->sendButton(), Qt::LeftButton);
    // Sending the offer produces one ToMember frame, hides the conditions window and shows the
    // waiting window.
    ASSERT_TRUE(waitUntil([&] { return countFrames(protocol::to_server::kToMember) == 1; }));
    EXPECT_FALSE(w->isVisible());
    ASSERT_TRUE(w->waitForm()->isVisible());
    screenshot(w->waitForm(), "lobby-waiting.png");
    // The offer goes out with the 9-line header.
    for (const ReceivedFrame& f : room_.frames()) {
        if (f.type != protocol::to_server::kToMember) continue;
        protocol::ToMember m;
        ASSERT_TRUE(protocol::decode({f.type, f.payload}, m));
        EXPECT_NE(m.message.text.find("SZ[9]"), std::string::npos);
        EXPECT_NE(m.message.text.find("HA[0]"), std::string::npos);
    }
    // Withdrawing closes both windows.
    QTest::mouseClick(w->waitForm()->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(chat()->memberWindow("IGO9_40"), nullptr);
}

TEST_F(MemberWindows, TheShogiConditionsPage) {
    enter(Room::Shogi);
    select(QStringLiteral("erin"));
    chat()->challengeAction()->trigger();
    lobby::TForm2* w = chat()->memberWindow("IGO9_40");
    ASSERT_NE(w, nullptr);
    // The Shogi page names the first player 先手 and has no komi or board size lists.
    EXPECT_EQ(w->firstLabel()->text(), QStringLiteral("先手"));
    EXPECT_FALSE(w->komiList()->isVisible());
    EXPECT_FALSE(w->boardSizeList()->isVisible());
    screenshot(w, "lobby-conditions-shogi.png");
}

TEST_F(MemberWindows, TheWatchListShowsTheGamesAndAsksToWatchTheChosenOne) {
    enter();
    // frank's status changes to 9. The test waits until the row holds it before asking for the
    // game list.
    room_.send(protocol::encode(protocol::StatusChanged{12, 9}));
    ASSERT_TRUE(waitUntil([&] { return chat()->members().row(12)->statusCode == 9; }));
    chat()->watchAction()->trigger();
    // The watch action sends one game list request and waits for the reply.
    ASSERT_TRUE(waitUntil([&] { return countFrames(protocol::to_server::kGameListRequest) == 1; }));
    // Each entry holds an id, a record header and a second string. The expected cells follow them:
    // BR[1k] shows as 1級 in column 2, and NM[42] as 42 in column 6.
    room_.send(protocol::encode(protocol::GameList{
        {{"IGO12_90", ";FF[4]PB[erin]BR[1k]PW[frank]WR[3d]BL[1800]", "BL[1500]NM[42]"},
         {"IGO30_20", ";FF[4]PB[gina]BR[5k]PW[hiro]WR[2d]BL[600]", "BL[900]NM[3]"}}}));
    lobby::TMessForm3* list = chat()->watchList();
    ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
    ASSERT_EQ(list->grid()->rowCount(), 2);
    EXPECT_EQ(list->grid()->item(0, 5)->text(), QStringLiteral("300s"));
    EXPECT_EQ(list->grid()->item(0, 6)->text(), QStringLiteral("42"));
    EXPECT_EQ(list->grid()->item(1, 5)->text(), QStringLiteral("0s"));
    EXPECT_EQ(list->grid()->item(0, 2)->text(), QStringLiteral("1級"));
    screenshot(list, "lobby-watchlist.png");
    list->grid()->selectRow(0);
    // Watching the selected game hides the list and sends one game traffic frame.
    QTest::mouseClick(list->watchButton(), Qt::LeftButton);
    EXPECT_FALSE(list->isVisible());
    ASSERT_TRUE(waitUntil([&] { return countFrames(protocol::to_server::kGameTraffic) == 1; }));
    // On the watch reply the lobby launches a board for the game's id. It sends a text made of
    // GUEST, the number from the reply, the own name and the record, each line ending in CR LF.
    // Then it hides the room window.
    room_.send(protocol::encode(protocol::WatchStart{"IGO12_90", ";FF[4]PB[erin]PW[frank];B[PD]", 2}));
    ASSERT_TRUE(waitUntil([&] { return !link_->sent.empty(); }));
    EXPECT_EQ(link_->launched, std::vector<std::string>{"IGO12_90"});
    EXPECT_EQ(link_->sent[0].second, "GUEST\r\n2\r\ndave\r\n;FF[4]PB[erin]PW[frank];B[PD]\r\n");
    EXPECT_FALSE(chat()->isVisible());
}

// Two lobbies on the real club server: a challenge agreed through the windows,
// and a file between them.
TEST_F(LobbyWindows, TwoLobbiesAgreeAGameThroughTheirWindows) {
    // daveLobby already created a lobby. create() is called again after setting makeLink, so
    // dave's lobby is rebuilt with the recording factory.
    auto dave = daveLobby();
    RecordingLink* daveLink = nullptr;
    dave->makeLink = [&] {
        auto l = std::make_unique<RecordingLink>();
        daveLink = l.get();
        return l;
    };
    dave->create();
    auto alice = std::make_unique<LobbyUnderTest>(iniText());
    alice->folder.storeCredentials({true, alice_.id, alice_.password, std::to_string(alice_.number)});
    RecordingLink* aliceLink = nullptr;
    alice->makeLink = [&] {
        auto l = std::make_unique<RecordingLink>();
        aliceLink = l.get();
        return l;
    };
    alice->create();
    enterGoRoom(*alice);
    enterGoRoom(*dave);
    lobby::TChatForm* dc = dave->lobby->chatForm();
    lobby::TChatForm* ac = alice->lobby->chatForm();
    // Both lobbies must see each other and both must be wishing before a challenge.
    ASSERT_TRUE(waitUntil([&] {
        return dc->members().row(alice_.number) && ac->members().row(dave_.number) &&
               dc->ownStatus() == 7 && dc->members().row(alice_.number)->statusCode == 7;
    }));

    // dave challenges alice.
    QTreeView* list = dc->memberView();
    list->selectionModel()->select(list->model()->index(rowOf(list, QStringLiteral("alice")), 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    dc->challengeAction()->trigger();
    // gameTopic with both numbers names the member window on each side, so alice's window for the
    // offer has the same key.
    const std::string topic = lobby::gameTopic(dave_.number, alice_.number, 0);
    lobby::TForm2* offer = dc->memberWindow(topic);
    ASSERT_NE(offer, nullptr);
    QTest::mouseClick(offer->sendButton(), Qt::LeftButton);

    // alice sees the offer and accepts it.
    ASSERT_TRUE(waitUntil([&] { return ac->memberWindow(topic) && ac->memberWindow(topic)->isVisible(); }));
    lobby::TForm2* received = ac->memberWindow(topic);
    EXPECT_EQ(received->windowTitle(), QStringLiteral("daveさんからこの条件で申し込みがありました"));
    ASSERT_TRUE(received->acceptButton()->isVisible());
    // Accepting launches alice's board for the topic. It sends one OPEN text with her name and a
    // record that ends in PL[W].
    QTest::mouseClick(received->acceptButton(), Qt::LeftButton);
    ASSERT_EQ(aliceLink->launched, std::vector<std::string>{topic});
    ASSERT_EQ(aliceLink->to(topic).size(), 1u);
    EXPECT_TRUE(aliceLink->to(topic)[0].starts_with("OPEN\r\nalice\r\n;FF[4]PB[dave]PW[alice]"));
    EXPECT_TRUE(aliceLink->to(topic)[0].ends_with("PL[W]"));

    // dave's lobby starts its board when the acceptance arrives.
    ASSERT_TRUE(waitUntil([&] { return !daveLink->to(topic).empty(); }));
    EXPECT_EQ(daveLink->launched, std::vector<std::string>{topic});
    EXPECT_TRUE(daveLink->to(topic)[0].ends_with("PL[B]"));
    EXPECT_FALSE(dc->isVisible());
    EXPECT_FALSE(ac->isVisible());
}

TEST_F(LobbyWindows, AFileBetweenTwoLobbiesArrivesWholeAndLeavesNoTemporaryFile) {
    auto dave = daveLobby();
    auto alice = std::make_unique<LobbyUnderTest>(iniText());
    alice->folder.storeCredentials({true, alice_.id, alice_.password, std::to_string(alice_.number)});
    alice->create();
    enterGoRoom(*alice);
    enterGoRoom(*dave);
    lobby::TChatForm* dc = dave->lobby->chatForm();
    lobby::TChatForm* ac = alice->lobby->chatForm();
    ASSERT_TRUE(waitUntil([&] { return dc->members().row(alice_.number) && ac->members().row(dave_.number); }));

    QTemporaryDir files;
    QByteArray content;
    // 300,000 bytes that vary along the file, so a dropped, repeated or misordered piece shows as
    // a mismatch.
    for (int i = 0; i < 300000; ++i) content.append(static_cast<char>((i * 7919) & 0xFF));
    // The name has non-ASCII characters, a space and parentheses. The receiver is offered exactly
    // the base name.
    const QString source = files.path() + QStringLiteral("/棋譜 (1).sgf");
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QString proposed;
    const QString target = files.path() + QStringLiteral("/saved.sgf");
    // Replaces the save dialog. It records the proposed name and returns the fixed target.
    ac->chooseSaveFile = [&](const QString& name) {
        proposed = name;
        return target;
    };
    // Lists the TMP* entries in the temporary folder before the transfer, to compare after it.
    const QStringList tempBefore = QDir::temp().entryList({QStringLiteral("TMP*")});

    QTreeView* list = dc->memberView();
    list->selectionModel()->select(list->model()->index(rowOf(list, QStringLiteral("alice")), 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    dc->memberDetailsClicked();
    const std::string topic = lobby::gameTopic(dave_.number, alice_.number, 0);
    lobby::TForm2* profile = dc->memberWindow(topic);
    ASSERT_NE(profile, nullptr);
    // Replaces the file dialog with the prepared source file.
    profile->chooseFile = [&] { return source; };
    // The transfer button appears only after the word is typed into the whisper line.
    QTest::keyClicks(profile->whisperInput(), QStringLiteral("MARVEN"));
    QTest::keyClick(profile->whisperInput(), Qt::Key_Return);
    QTest::mouseClick(profile->transferButton(), Qt::LeftButton);

    // The large file gets a longer wait than the default.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(target); }, 20000));
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), content);
    EXPECT_EQ(proposed, QStringLiteral("棋譜 (1).sgf"));
    // The transfer leaves no new TMP* entry behind.
    EXPECT_EQ(QDir::temp().entryList({QStringLiteral("TMP*")}), tempBefore);
}

}  // namespace
}  // namespace lobbytest
