#pragma once
// The room window: the members present with their ranks and states, the room
// chat, the canned phrases, and the commands to change one's own state and leave.
// It owns the room connection, receives every frame through the dispatcher and
// keeps the room state in the lobby model (RoomMembers, chat lines, watchdog).
#include <QIcon>
#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <string>
#include <string_view>

#include "lobby/chatlines.h"
#include "shared/protocol/dispatcher.h"
#include "shared/protocol/memberrecord.h"
#include "lobby/roommodel.h"
#include "lobby/watchdog.h"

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

namespace net {
class TClientH;
class TServerToClientH;
}

namespace lobby {

class Lobby;
class MemberTableModel;

class TChatForm : public QMainWindow, private protocol::ServerFrameHandler {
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

    // --- Operations offered to the rest of the lobby ---
    // Queues a whole frame; nothing is sent without a connection object.
    void sendFrame(std::string_view frame) override;
    void announceStatus(std::int32_t status);
    void appendLine(const ChatLine& line);
    void appendNotice(const QString& text);
    // A member's name: from the list, else from the name cache.
    QString memberName(std::int32_t number) const;

    const RoomMembers& members() const { return members_; }
    std::int32_t ownNumber() const { return ownNumber_; }
    std::int32_t ownStatus() const { return ownStatus_; }
    const protocol::MemberRecord& ownRecord() const { return ownRecord_; }
    bool chatEnabled() const { return chatEnabled_; }
    bool leaving() const { return leaveFlag_; }
    // Whether a connection object exists and is connected.
    bool connected() const;

    // The one-second timer's work: the watchdog.
    void watchdogTick();
    Watchdog& watchdog() { return watchdog_; }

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
    // protocol::ServerFrameHandler
    void onFrameType(std::uint8_t type) override;
    void onAdminReply(const protocol::AdminReply& frame) override;
    void onMemberEntered(const protocol::MemberEntered& frame) override;
    void onMemberList(const protocol::MemberList& frame) override;
    void onMemberLeft(const protocol::MemberLeft& frame) override;
    void onMemberChanged(const protocol::MemberChanged& frame) override;
    void onStatusChanged(const protocol::StatusChanged& frame) override;
    void onFromMember(const protocol::FromMember& frame) override;
    void onAnnouncement(const protocol::Announcement& frame) override;
    void onRoomChat(const protocol::RoomChat& frame) override;
    void onUnknownFrame(std::uint8_t type, std::size_t bytesRemaining, const std::string& message) override;
    void onConnectionLost(std::int32_t length) override;

    void loadIcons();
    void buildMenus();
    void buildToolBar();
    void onConnected();
    void onRead(const char* bytes, int count);
    void closeHandling();
    void scheduleNameCacheFlush();
    void releaseConnection();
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
    RoomMembers members_;
    MemberTableModel* memberModel_;
    Watchdog watchdog_;
    net::TClientH* client_ = nullptr;
    QTimer* timer_;
    QTimer* cacheTimer_;
    std::int32_t ownNumber_ = 0;
    std::int32_t ownStatus_ = 0;
    protocol::MemberRecord ownRecord_;
    bool chatEnabled_ = false;
    bool leaveFlag_ = false;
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
};

}  // namespace lobby
