// Guest registration never registers a name other than the one typed and never
// leaves the user stuck: the form refuses names the member record cannot hold,
// naming the character, and after any refusal (the form's or the server's, or
// a server that cannot be reached) the user corrects the name and tries again
// without restarting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "lobby/GameSelectUnit.h"
#include "lobby/GuestUnit.h"
#include "lobby/HButton.h"
#include "lobby/LOGIN.h"
#include "lobby/messageUnit.h"
#include "lobby/tests/lobbyfixture.h"
#include "shared/protocol/login.h"

namespace lobbytest {
namespace {

using lobby::GuestNameRefusal;

TEST(GuestName, OnlyNamesTheRecordHoldsAsTypedPass) {
    // Each case pairs a name with the refusal checkGuestName must give, where nullopt means the
    // name is accepted. The offset counts the characters before the refused one, so "太郎😀" puts the
    // emoji at 2 and "taro\tjiro" puts the tab at 4. Length is measured in record bytes at two per
    // full-width character: sixteen make 32 and pass, seventeen make 34 and are refused.
    const struct {
        const char* what;
        const char* name;
        std::optional<GuestNameRefusal::Reason> reason;
        const char* character;
        std::size_t offset;
    } cases[] = {
        {"kanji and kana", "太郎ちゃん", std::nullopt, "", 0},
        {"half-width katakana and ASCII", "ﾀﾛｳ taro 01", std::nullopt, "", 0},
        {"Hangul", "김철수", GuestNameRefusal::Reason::Unmappable, "김", 0},
        {"an emoji after kanji", "太郎😀", GuestNameRefusal::Reason::Unmappable, "😀", 2},
        {"Latin with accents", "José", GuestNameRefusal::Reason::Unmappable, "é", 3},
        {"a simplified Chinese character", "张三", GuestNameRefusal::Reason::Unmappable, "张", 0},
        {"a tab", "taro\tjiro", GuestNameRefusal::Reason::Control, "\t", 4},
        {"sixteen full-width characters fill the field", "一二三四五六七八九十一二三四五六", std::nullopt, "", 0},
        {"seventeen do not", "一二三四五六七八九十一二三四五六七", GuestNameRefusal::Reason::TooLong, "", 0},
        {"thirty-two ASCII letters fit", "abcdefghijklmnopqrstuvwxyzabcdef", std::nullopt, "", 0},
        {"nothing", "", GuestNameRefusal::Reason::Empty, "", 0},
    };
    for (const auto& c : cases) {
        const auto refusal = lobby::checkGuestName(c.name);
        ASSERT_EQ(refusal.has_value(), c.reason.has_value()) << c.what;
        // An accepted name has no reason, character or offset to compare, so the loop moves on
        // once presence matches.
        if (!refusal) continue;
        EXPECT_EQ(refusal->reason, *c.reason) << c.what;
        EXPECT_EQ(refusal->character, c.character) << c.what;
        EXPECT_EQ(refusal->offset, c.offset) << c.what;
        // The message is searched for the refused character only when it is printable; the tab
        // case and the cases without a character skip this check.
        if (*c.character && *c.character != '\t') {
            EXPECT_NE(refusal->message.find(c.character), std::string::npos) << c.what << ": the message names it";
        }
    }
    EXPECT_EQ(lobby::guestNameByteLimit(), 32u);
    const auto hangul = lobby::checkGuestName("김");
    ASSERT_TRUE(hangul);
    // The message also gives the code point in U+ notation, so a refused "김" must show as U+AE40.
    EXPECT_NE(hangul->message.find("U+AE40"), std::string::npos) << hangul->message;
    // The refusal reports the measured size: seventeen two-byte characters make 34, two over the
    // 32-byte limit checked just above.
    EXPECT_EQ(lobby::checkGuestName("一二三四五六七八九十一二三四五六七")->bytes, 34u);
}

// A stand-in login server: answers each request with the next reply of its
// list (member number -1 refuses) and keeps what it was sent.
class LoginStandIn {
public:
    // Port 0 lets the system choose a free loopback port, which tests read back through port().
    explicit LoginStandIn(std::vector<std::int32_t> replies) : replies_(std::move(replies)) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                // Each readyRead is taken as one whole request: its bytes are recorded, one reply
                // is written and the connection is closed, so every request needs a connection of
                // its own.
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    requests.push_back(s->readAll().toStdString());
                    // Replies are used in order and -1 follows once the list runs out; with {-1,
                    // 4321} the first request is refused and the second is given member 4321.
                    const std::int32_t member = next_ < replies_.size() ? replies_[next_++] : -1;
                    const std::string reply = protocol::encodeLoginReply({member, 0, 0});
                    s->write(reply.data(), static_cast<qint64>(reply.size()));
                    s->disconnectFromHost();
                });
            }
        });
    }
    quint16 port() const { return server_.serverPort(); }
    // The raw request bytes, in order of arrival, so tests can compare them with
    // encodeGuestRequest.
    std::vector<std::string> requests;

private:
    QTcpServer server_;
    std::vector<std::int32_t> replies_;
    std::size_t next_ = 0;
};

// Saves the form and the message side by side, with a 12-pixel dark gap, into the test output
// folder so the refusal can be viewed after the run; nothing here is checked.
void saveComposite(QWidget* form, QWidget* message, const char* name) {
    const QPixmap a = form->grab();
    const QPixmap b = message->grab();
    // Wide enough for both grabs and the gap, and as tall as the taller one.
    QPixmap both(a.width() + b.width() + 12, std::max(a.height(), b.height()));
    both.fill(Qt::darkGray);
    QPainter p(&both);
    p.drawPixmap(0, 0, a);
    p.drawPixmap(a.width() + 12, 0, b);
    p.end();
    QDir().mkpath(QStringLiteral(SUIBAN_TEST_OUTPUT));
    both.save(QStringLiteral(SUIBAN_TEST_OUTPUT "/") + name);
}

class GuestWindow : public ::testing::Test {
protected:
    // Tests close message windows; with quitting on the last closed window turned off, closing
    // them does not end the application.
    void SetUp() override { qApp->setQuitOnLastWindowClosed(false); }

    // Types a name and presses ＯＫ.
    static void submit(lobby::TGuestForm* guest, const QString& name) {
        guest->nameField()->setText(name);  // key clicks carry ASCII only
        QTest::mouseClick(guest->okButton(), Qt::LeftButton);
    }
    // The newest open message window, or null when none is open, so a test can tell that no
    // message appeared.
    static lobby::TmessForm* lastMessage(lobby::Lobby& l) {
        const auto open = l.messages().openWindows();
        return open.isEmpty() ? nullptr : open.back();
    }
};

// The rank lists measure their first item only; they must look exactly as if
// every item had been measured: the same scroll ranges, and the same pictures
// at the top, with the widest item selected, and scrolled to the end.
TEST_F(GuestWindow, RankListsLookAsIfEveryItemWereMeasured) {
    // An empty settings text is enough here: the lobby is only created, not started, and the guest
    // form is shown directly.
    LobbyUnderTest t("");
    t.create();
    lobby::TGuestForm* guest = t.lobby->guestForm();
    guest->show();
    ASSERT_TRUE(waitUntil([&] { return guest->isVisible(); }));
    for (QListWidget* list : {guest->goRanks(), guest->shogiRanks()}) {
        SCOPED_TRACE(list->objectName().toStdString());
        ASSERT_TRUE(list->uniformItemSizes());
        ASSERT_GT(list->count(), 1);
        // The widest item is chosen by the text's advance in the list's font; the strict
        // comparison keeps the first item on ties.
        int widest = 0;
        for (int i = 0; i < list->count(); ++i)
            if (list->fontMetrics().horizontalAdvance(list->item(i)->text()) >
                list->fontMetrics().horizontalAdvance(list->item(widest)->text()))
                widest = i;
        struct Looks {
            int verticalRange = 0;
            int horizontalRange = 0;
            std::vector<QImage> shots;
        };
        // Lays the list out with one sizing mode and records both scroll ranges plus three grabs:
        // the top with nothing selected, the widest item selected and scrolled into view, and the
        // bottom. Selection and scrolling are then reset so that the next call starts from the
        // same state.
        const auto looks = [&](bool uniform) {
            list->setUniformItemSizes(uniform);
            list->doItemsLayout();
            QCoreApplication::sendPostedEvents();  // the scroll bars follow the new layout
            Looks l;
            l.verticalRange = list->verticalScrollBar()->maximum();
            l.horizontalRange = list->horizontalScrollBar()->maximum();
            list->clearSelection();
            list->scrollToTop();
            l.shots.push_back(list->grab().toImage());
            list->setCurrentRow(widest);
            list->scrollToItem(list->item(widest));
            l.shots.push_back(list->grab().toImage());
            list->scrollToBottom();
            l.shots.push_back(list->grab().toImage());
            list->setCurrentRow(-1);
            list->clearSelection();
            list->scrollToTop();
            return l;
        };
        // The first pass measures only the first item and the second measures every item; any
        // difference in ranges or pixels fails below.
        const Looks measuredFirst = looks(true);
        const Looks measuredAll = looks(false);
        // Restores the uniform sizing the form started with, which was asserted above.
        list->setUniformItemSizes(true);
        list->doItemsLayout();
        EXPECT_EQ(measuredFirst.verticalRange, measuredAll.verticalRange);
        EXPECT_EQ(measuredFirst.horizontalRange, measuredAll.horizontalRange);
        ASSERT_EQ(measuredFirst.shots.size(), measuredAll.shots.size());
        for (std::size_t i = 0; i < measuredAll.shots.size(); ++i)
            EXPECT_TRUE(measuredFirst.shots[i] == measuredAll.shots[i]) << "picture " << i;
    }
}

TEST_F(GuestWindow, TheFormRefusesNamesTheRecordCannotHoldAndARetryRegisters) {
    ClubServer server;
    ASSERT_TRUE(server.start());
    // The settings point the lobby at the real club server started just above.
    LobbyUnderTest t(server.serverSection() + "[wind]\nwindowmax=1\n");
    t.create();
    lobby::Lobby& l = *t.lobby;
    l.start();
    lobby::TGuestForm* guest = l.guestForm();
    ASSERT_TRUE(waitUntil([&] { return guest->isVisible(); }));

    // For the emoji case, the field's leading space is not part of the selection; only the refused
    // character is selected. The too-long case names no character, leaves no selection, and is
    // checked by the message's wording instead.
    const struct {
        const char* what;
        QString name;
        QString named;     // the character the message names, or empty
        QString selected;  // the selection left in the field
    } refused[] = {
        {"Hangul", QStringLiteral("김철수"), QStringLiteral("김"), QStringLiteral("김")},
        {"an emoji", QStringLiteral(" 太郎😀"), QStringLiteral("😀"), QStringLiteral("😀")},
        {"too long for the record", QStringLiteral("一二三四五六七八九十一二三四五六七"), QString(), QString()},
    };
    for (const auto& c : refused) {
        submit(guest, c.name);
        // A refused name must never reach the confirmation step.
        EXPECT_FALSE(guest->confirmationPanel()->isVisible()) << c.what << ": no confirmation for a refused name";
        lobby::TmessForm* message = lastMessage(l);
        ASSERT_NE(message, nullptr) << c.what;
        EXPECT_EQ(message->windowTitle(), QStringLiteral("注意")) << c.what;
        const QString expected = c.named.isEmpty() ? QStringLiteral("長すぎます") : c.named;
        EXPECT_TRUE(message->text().contains(expected)) << c.what << ": " << message->text().toStdString();
        EXPECT_EQ(guest->nameField()->selectedText(), c.selected) << c.what;
        EXPECT_TRUE(guest->isVisible()) << c.what;
        // Only the first case is saved as a picture.
        if (&c == &refused[0]) saveComposite(guest, message, "lobby-guest-refused-hangul.png");
        // Closing the message means a later case that opens none finds no open window, so the next
        // check cannot pass on this one.
        message->close();
    }
    // Corrected, the name goes through as typed.
    submit(guest, QStringLiteral("太郎"));
    // The first ＯＫ only shows the confirmation panel; the click after it sends the registration.
    ASSERT_TRUE(guest->confirmationPanel()->isVisible());
    QTest::mouseClick(guest->okButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return l.roomSelectForm()->isVisible(); }));
    const auto stored = t.folder.storedCredentials();
    ASSERT_TRUE(stored.has_value());
    // The stored ID is "guest" followed by the number the server gave.
    EXPECT_TRUE(stored->id.starts_with("guest"));
}

TEST_F(GuestWindow, AServerRefusalTakesTheUserBackToTheNameAndARetryRegisters) {
    // The first request is refused and the second is given member 4321, which is why the ID
    // checked at the end is guest4321.
    LoginStandIn login({-1, 4321});
    LobbyUnderTest t("[server]\nlogin=127.0.0.1:" + std::to_string(login.port()) + "\n[wind]\nwindowmax=1\n");
    t.create();
    lobby::Lobby& l = *t.lobby;
    l.start();
    lobby::TGuestForm* guest = l.guestForm();
    ASSERT_TRUE(waitUntil([&] { return guest->isVisible(); }));

    submit(guest, QStringLiteral("花子"));
    QTest::mouseClick(guest->okButton(), Qt::LeftButton);
    // While the request is out the guest window is hidden; after the refusal it must come back.
    EXPECT_FALSE(guest->isVisible());
    ASSERT_TRUE(waitUntil([&] { return guest->isVisible(); })) << "the guest window comes back";
    ASSERT_EQ(login.requests.size(), 1u);
    // The bytes sent are exactly the guest request for the typed name with the ranks "10k", so no
    // other name can have been registered.
    EXPECT_EQ(login.requests[0], protocol::encodeGuestRequest("花子", "10k", "10k"));
    lobby::TmessForm* message = lastMessage(l);
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->text().startsWith(QStringLiteral("ログインの手続きができません。")));
    EXPECT_EQ(guest->nameField()->text(), QStringLiteral("花子")) << "the name is kept for correcting";
    EXPECT_FALSE(guest->confirmationPanel()->isVisible());
    // A refusal must leave neither a guest ID in the login form nor stored credentials.
    EXPECT_TRUE(l.loginForm()->idField()->text().isEmpty()) << "no bare guest ID is left behind";
    EXPECT_FALSE(t.folder.storedCredentials().has_value());

    // The second attempt, with another name, registers.
    submit(guest, QStringLiteral("花子二号"));
    QTest::mouseClick(guest->okButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return l.roomSelectForm()->isVisible(); }));
    ASSERT_EQ(login.requests.size(), 2u);
    EXPECT_EQ(login.requests[1], protocol::encodeGuestRequest("花子二号", "10k", "10k"));
    const auto stored = t.folder.storedCredentials();
    ASSERT_TRUE(stored.has_value());
    // The ID is built from the member number of the second reply.
    EXPECT_EQ(stored->id, "guest4321");
    EXPECT_FALSE(guest->isVisible());
}

TEST_F(GuestWindow, AnUnreachableServerTakesTheUserBackToTheName) {
    // Listening and then closing yields a port on which nothing listens, so the lobby's connection
    // fails.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 deadPort = closed.serverPort();
    closed.close();
    LobbyUnderTest t("[server]\nlogin=127.0.0.1:" + std::to_string(deadPort) + "\n[wind]\nwindowmax=1\n");
    t.create();
    lobby::Lobby& l = *t.lobby;
    l.start();
    lobby::TGuestForm* guest = l.guestForm();
    ASSERT_TRUE(waitUntil([&] { return guest->isVisible(); }));
    submit(guest, QStringLiteral("次郎"));
    QTest::mouseClick(guest->okButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return guest->isVisible(); }));
    lobby::TmessForm* message = lastMessage(l);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), QStringLiteral("サーバに接続できませんでした。"));
    EXPECT_EQ(guest->nameField()->text(), QStringLiteral("次郎"));
    // After the failure the login window's connect button must be usable again.
    EXPECT_TRUE(l.loginForm()->connectButton()->isEnabled());
}

}  // namespace
}  // namespace lobbytest
