// TokiGo and darido started with a topic: the window waits for its game with the
// record-mode controls hidden, the link connects, and the close request or
// "ENDIGOGAME" ends the program, which says goodbye on the link.
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>

#include "go/Unit1.h"
#include "shared/link/tests/link_test_util.h"
#include "shared/text/sjis.h"
#include "shogi/Msg1.h"
#include "shogi/mainUnit.h"

namespace boardlink::testing {
namespace {

// A private program folder: the program itself, its settings, pictures and
// sounds (so that nothing writes into the build's settings file).
class ProgramCopy {
public:
    // Copies the pictures, sounds, suiban.ini and the program binary into a temporary folder; dir_
    // is constructed before this body runs and removes the copy when the object is destroyed.
    explicit ProgramCopy(const char* program) {
        namespace fs = std::filesystem;
        const fs::path bin = SUIBAN_BIN_DIR;
        const fs::path to = dir_.path().toStdString();
        // Both fs::copy and fs::copy_file throw on failure, which fails the test that builds the
        // copy.
        for (const char* sub : {"Img", "img", "wav"}) fs::copy(bin / sub, to / sub, fs::copy_options::recursive);
        fs::copy_file(bin / "suiban.ini", to / "suiban.ini");
        fs::copy_file(bin / program, to / program);
        program_ = QString::fromStdString((to / program).string());
        folder_ = dir_.path();
    }
    const QString& program() const { return program_; }
    const QString& folder() const { return folder_; }

private:
    QTemporaryDir dir_;
    QString program_;
    QString folder_;
};

// Converts UTF-8 text to the Shift JIS bytes that the board windows receive on the link.
QByteArray sjisBytes(const std::string& utf8) { return QByteArray::fromStdString(sjis::fromUtf8(utf8)); }

// ---------------------------------------------------------------- the windows in this process

TEST(BoardWindowsTest, TheGoWindowWaitsForItsGameWithoutRecordControls) {
    ProgramCopy copy("TokiGo");
    goui::StartOptions options;
    // The window reads its settings and media from the copy.
    options.programFolder = copy.folder().toStdString();
    // With a topic set the window starts in online mode; the record options below, with no topic,
    // show the opposite case.
    options.topic = QStringLiteral("IGO1_21");
    goui::TForm1 form(options);
    form.show();
    // The command's numeric value is printed so a failure names the control that is still visible.
    for (goui::Command c : {goui::Command::Load, goui::Command::Settings, goui::Command::Restore, goui::Command::Pass,
                            goui::Command::Quit, goui::Command::First, goui::Command::Last})
        EXPECT_FALSE(form.commandAction(c)->isVisible()) << static_cast<int>(c);
    EXPECT_TRUE(form.commandAction(goui::Command::Save)->isVisible());
    EXPECT_FALSE(form.moveListView()->isVisible());
    ASSERT_NE(form.preparationWindow(), nullptr);
    EXPECT_TRUE(form.preparationWindow()->isVisible());
    EXPECT_EQ(form.preparationWindow()->windowTitle(), "通信確認");
    EXPECT_EQ(form.preparationWindow()->text(), "囲碁対局準備中です\n\n（このウインドウが消えたら対局開始です）");
    EXPECT_FALSE(form.preparationWindow()->okButton()->isVisible());

    // Unknown, unfinished and malformed commands are ignored.
    for (const std::string& text : {std::string(), std::string("XYZ"), std::string("MOVE"), std::string("OPEN\r\n"),
                                    std::string("\r\n\r\n"), std::string("\x82\xa0\xff\xfe", 4)})
        form.HDDEClient1Recv(QByteArray::fromStdString(text));
    EXPECT_TRUE(form.isVisible());
    // Sent without a final CR LF; the shogi case sends it with one, and both forms close the
    // window.
    form.HDDEClient1Recv(sjisBytes("ENDIGOGAME"));
    EXPECT_FALSE(form.isVisible());

    goui::StartOptions record;
    record.programFolder = copy.folder().toStdString();
    goui::TForm1 recordForm(record);
    // Without a topic no preparation window is created at all.
    EXPECT_EQ(recordForm.preparationWindow(), nullptr);
}

TEST(BoardWindowsTest, TheShogiWindowWaitsForItsGameWithoutRecordControls) {
    ProgramCopy copy("darido");
    darido::FormOptions options;
    options.programFolder = copy.folder();
    // For the shogi form this flag selects online mode, as the topic does for the Go form.
    options.online = true;
    darido::TSGForm form(options);
    form.showWindow();
    for (darido::Command c : {darido::Command::kNew, darido::Command::kReturn, darido::Command::kFirst,
                              darido::Command::kLast})
        EXPECT_FALSE(form.action(c)->isVisible()) << static_cast<int>(c);
    EXPECT_FALSE(form.moveList()->isVisible());
    ASSERT_NE(form.preparationWindow(), nullptr);
    EXPECT_TRUE(form.preparationWindow()->isVisible());
    EXPECT_EQ(form.preparationWindow()->windowTitle(), "通信確認");
    EXPECT_FALSE(form.preparationWindow()->okButton()->isVisible());

    for (const std::string& text : {std::string(), std::string("XYZ"), std::string("GUEST"),
                                    std::string("CHAT\r\n\r\n"), std::string("\x82\xa0\xff\xfe", 4)})
        form.HDDEClient1Recv(QByteArray::fromStdString(text));
    EXPECT_TRUE(form.isVisible());
    form.HDDEClient1Recv(sjisBytes("ENDIGOGAME\r\n"));
    EXPECT_FALSE(form.isVisible());
}

// ---------------------------------------------------------------- the programs

struct ProgramCase {
    const char* program;
    const char* topic;
    // True: the lobby sends a close request; false: it sends the text "ENDIGOGAME".
    bool closeRequest;  // else "ENDIGOGAME"
};

class BoardProgramTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(BoardProgramTest, ConnectsAndClosesWhenAsked) {
    const ProgramCase& c = GetParam();
    // Declared before the lobby, whose server reads the folder, so the folder outlives it.
    LinkFolder folder;
    ProgramCopy copy(c.program);
    Lobby lobby;
    const QString topic = QString::fromLatin1(c.topic);

    QProcess board;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program run its window without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    board.setProcessEnvironment(environment);
    // The topic is passed as the program's only argument, which starts it in online mode.
    board.start(copy.program(), {topic});
    ASSERT_TRUE(board.waitForStarted());
    // The board's link window answers the introduction and the topic.
    ASSERT_TRUE(lobby.server.Introduce(board.processId(), topic));

    // Nothing the board does not know makes it fall over.
    for (const std::string& text : {std::string(), std::string("NOSUCHCOMMAND\r\n"), std::string("MOVE"),
                                    std::string("ERR"), std::string("\xff\xfe\x00\x01", 4)})
        lobby.server.SendToTopic(topic, QByteArray::fromStdString(text));
    // Both endings must reach the same result below: a goodbye, a normal exit and no sections
    // left.
    if (c.closeRequest)
        lobby.server.CloseTopic(topic);
    else
        lobby.server.SendToTopic(topic, sjisBytes("ENDIGOGAME\r\n"));

    // The window closed, the program ended and said goodbye on its way out.
    ASSERT_TRUE(lobby.waitForDisconnect(topic, 0));
    // The goodbye can arrive before the process has ended, so this waits for the process state
    // separately.
    ASSERT_TRUE(waitUntil([&] { return board.state() == QProcess::NotRunning; }));
    EXPECT_EQ(board.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(board.exitCode(), 0);
    // Exactly one disconnect: the unknown texts sent earlier produced none.
    EXPECT_EQ(lobby.disconnects.size(), 1u);
    // The board answered none of the unknown texts with a payload.
    EXPECT_TRUE(lobby.received.empty());
    // Every section of this folder's prefix has been taken or removed by the time the board has
    // gone.
    EXPECT_TRUE(folder.sections().empty());
}

// Each case uses its own topic, so no two runs share section names.
INSTANTIATE_TEST_SUITE_P(Programs, BoardProgramTest,
                         ::testing::Values(ProgramCase{"TokiGo", "IGO12_341", true},
                                           ProgramCase{"TokiGo", "IGO12_342", false},
                                           ProgramCase{"darido", "IGO12_343", true},
                                           ProgramCase{"darido", "IGO12_344", false}),
                         [](const auto& info) {
                             // The case name joins the program with the ending, for example
                             // "TokiGoCloseRequest" or "daridoEndOfGame".
                             return std::string(info.param.program) +
                                    (info.param.closeRequest ? "CloseRequest" : "EndOfGame");
                         });

}  // namespace
}  // namespace boardlink::testing
