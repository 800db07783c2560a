#pragma once
// The room window: the members present with their ranks and states, the room
// chat, the canned phrases, and the commands to change one's own state and leave.
// It shows what the lobby's room session announces and forwards clicks to it;
// the connection, the frames and the room state live in the session.
#include <QIcon>
#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "lobby/chatlines.h"
#include "lobby/roommodel.h"
#include "lobby/roomsession.h"
#include "shared/protocol/memberrecord.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class QTextEdit;
class QTimer;
class QToolBar;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

namespace lobby {

class Lobby;
class MemberTableModel;
class TForm2;
class TMessForm3;
class TJOBForm;

class TChatForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TChatForm(Lobby& lobby);
    ~TChatForm() override;

    // --- Room choice (the room selection window) ---
    // Fonts, chat background and the phrase tree from the lobby's values.
    void applySettings();
    // Caption, 設定 menu and the challenge button's picture of the room.
    void setRoom(Room room);
    // Opens the room connection (also the reconnect window's 接続).
    void connectRoom();

    // The settings window: its administrator tab speaks through this window's
    // chat input and connection, and reads the command log of the session.
    void attachSettingsForm(TJOBForm* form);

    // --- Operations offered to the rest of the lobby ---
    RoomSession& session() { return session_; }
    // Queues a whole frame; nothing is sent without a connection object.
    void sendFrame(std::string_view frame) { session_.sendFrame(frame); }
    void announceStatus(std::int32_t status) { session_.announceStatus(status); }
    void appendLine(const ChatLine& line);
    void appendNotice(const QString& text);
    // A member's name: from the list, else from the name cache.
    QString memberName(std::int32_t number) const;

    const RoomMembers& members() const { return session_.members(); }
    std::int32_t ownNumber() const { return session_.ownNumber(); }
    std::int32_t ownStatus() const { return session_.ownStatus(); }
    const protocol::MemberRecord& ownRecord() const { return session_.ownRecord(); }
    bool chatEnabled() const { return session_.chatEnabled(); }
    bool leaving() const { return session_.leaving(); }
    // Whether a connection object exists and is connected.
    bool connected() const { return session_.connected(); }

    // The one-second timer's work: the watchdog and the release of closed games.
    void watchdogTick() { session_.tick(); }
    Watchdog& watchdog() { return session_.watchdog(); }

    // --- Commands ---
    void leaveRoom();             // 退室
    void changeStatusClicked();   // 状態変更
    void memberDetailsClicked();  // 入室者詳細
    void setSelectedMuted(bool muted);  // 無視する
    void sortByColumn(int column);

    // --- Widgets, for tests and screenshots ---
    QTextEdit* chatView() const { return chatView_; }
    QLineEdit* input() const { return input_; }
    QTreeView* memberView() const { return memberView_; }
    QTreeWidget* phraseTree() const { return phraseTree_; }
    QToolBar* toolBar() const { return toolBar_; }
    QAction* leaveAction() const { return leaveAction_; }
    QAction* statusAction() const { return statusAction_; }
    QAction* muteAction() const { return muteAction_; }
    QAction* goSettingsAction() const { return goSettingsAction_; }
    QAction* shogiSettingsAction() const { return shogiSettingsAction_; }
    QMenu* memberMenu() const { return memberMenu_; }
    // The selected member's number, or 0.
    std::int32_t selectedMember() const;
    // The member window of a topic, if one exists.
    TForm2* memberWindow(const std::string& topic) const;
    TMessForm3* watchList() const { return watchList_; }
    QAction* detailsAction() const { return detailsAction_; }
    QAction* challengeAction() const { return challengeAction_; }
    QAction* watchAction() const { return watchAction_; }

    // Where a received file is saved, given the proposed name; empty: the save
    // dialog. An empty answer cancels.
    std::function<QString(const QString& proposed)> chooseSaveFile;

signals:
    // The full member list arrived and the room is shown.
    void roomEntered();
    // The close handling ran (connection lost, watchdog, or leaving).
    void connectionClosed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadIcons();
    void buildMenus();
    void buildToolBar();
    void showRoom();
    void updateMemberWindow(const QString& topic);
    void saveReceivedFile(const QString& sender, const QString& fileName, const QByteArray& content);
    void closeHandling(bool leaving);
    void inputReturnPressed();
    void phraseClicked(QTreeWidgetItem* item);
    void membersChanged();
    void fillPhraseTree();
    void updateRightPanel();
    void saveChat();
    void openChat();
    void printChat();
    void printerSetup();
    void openHelp();
    void writeMail();
    void showVersion();

    Lobby& lobby_;
    RoomSession& session_;
    MemberTableModel* memberModel_;
    bool iconsLoaded_ = false;
    QIcon folderIcon_;
    QIcon phraseIcon_;

    QSplitter* mainSplitter_;
    QSplitter* rightSplitter_;
    QWidget* rightPanel_;
    QWidget* phrasePane_;
    QTextEdit* chatView_;
    QLineEdit* input_;
    QTreeView* memberView_;
    QTreeWidget* phraseTree_;
    QToolBar* toolBar_;
    QLabel* statusLabel_;
    QMenu* memberMenu_;
    QAction* detailsAction_;
    QAction* statusAction_;
    QAction* watchAction_;
    QAction* challengeAction_;
    QAction* leaveAction_;
    QAction* muteAction_;
    QAction* phrasesViewAction_;
    QAction* membersViewAction_;
    QAction* captionsAction_;
    QAction* goSettingsAction_;
    QAction* shogiSettingsAction_;
    std::map<std::string, TForm2*> memberWindows_;
    TJOBForm* settingsForm_ = nullptr;
    TMessForm3* watchList_;
};

}  // namespace lobby
