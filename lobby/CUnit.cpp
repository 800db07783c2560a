/*
 * Builds and runs the room window: a chat display with an input line on the left, and on the right
 * a member table over the session's RoomMembers stacked above a tree of canned phrases. Most of
 * the behaviour is wiring. The constructor connects the RoomSession's signals to display slots,
 * and menu, toolbar and context-menu actions forward to session calls such as leave,
 * challengeSelected or requestGameList. The member table reads the session's list by reference and
 * learns of changes only when reset() is called, so the slots here that follow a change call it.
 * The lobby's values decide fonts, colours and phrases, icons load on first need, and closing the
 * window drops the connection and brings back the login window.
 */
#include "lobby/CUnit.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QDir>
#include <QFileDialog>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "lobby/CUnit2.h"
#include "lobby/ChangeStatus.h"
#include "lobby/GOIDPASS.h"
#include "lobby/GameSelectUnit.h"
#include "lobby/LOGIN.h"
#include "lobby/groupList.h"
#include "lobby/adminframes.h"
#include "lobby/lobbyapp.h"
#include "lobby/printmodule.h"
#include "lobby/menteUnit.h"
#include "shared/files/atomicfile.h"
#include "shared/settings/phrases.h"
#include "shared/text/sjis.h"
#include "shared/ui/sound.h"

namespace lobby {

namespace {

// Builds the QString from the view's pointer and length, so the view need not end in a null byte;
// the bytes are read as UTF-8.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Converts a colour as stored in the settings to a QColor by way of fromWindowsColor's Rgb parts;
// used for the chat background and for each chat segment.
QColor toQColor(int windowsColor) {
    Rgb c = fromWindowsColor(windowsColor);
    return QColor(c.red, c.green, c.blue);
}

// Shown in the reconnect window when the connection closes without the member leaving.
const QString kReconnectText = QStringLiteral("接続が切れています。接続を試みますか？");

}  // namespace

// The member list as the view sees it: three columns over RoomMembers.
class MemberTableModel : public QAbstractTableModel {
public:
    // Keeps a reference, not a copy, to the session's list, so the list must outlive the model,
    // and views see changes only after reset().
    MemberTableModel(const RoomMembers& members, QObject* parent) : QAbstractTableModel(parent), members_(members) {}

    int rowCount(const QModelIndex& parent) const override {
        // A flat table: only the invisible root has rows, one per member.
        return parent.isValid() ? 0 : static_cast<int>(members_.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }

    QVariant data(const QModelIndex& index, int role) const override {
        // Checking the row against the current size keeps a view that still holds rows from before
        // a shrink from reading past the list's end before reset() runs.
        if (!index.isValid() || index.row() >= static_cast<int>(members_.size())) return {};
        const MemberRow& row = members_.rows()[static_cast<std::size_t>(index.row())];
        if (role == Qt::DisplayRole) {
            switch (index.column()) {
                case 0: return qs(row.name);
                case 1: return qs(row.rank.label);
                case 2: return qs(row.status);
            }
        } else if (role == Qt::UserRole) {
            // The user role carries the value behind each column: the member number in column 0,
            // which the selection code reads back, the rating in column 1 and the status code in
            // column 2.
            switch (index.column()) {
                case 0: return row.number;
                case 1: return row.rank.rating;
                case 2: return row.statusCode;
            }
        } else if (role == Qt::ToolTipRole && index.column() == 0) {
            // Only the name column shows the member's introduction as a tooltip.
            return qs(row.introduction);
        } else if (role == Qt::ForegroundRole && row.muted) {
            // Muted members are drawn grey in every column; this branch is reached only for roles
            // not handled above, so display text is unaffected.
            return QColor(Qt::gray);
        }
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        switch (section) {
            case 0: return QStringLiteral("名前");
            case 1: return QStringLiteral("段級位");
            case 2: return QStringLiteral("状態");
        }
        return {};
    }

    // Tells attached views that all rows may have changed; nothing is needed between begin and end
    // because the data already lives in RoomMembers. Views lose their selection on a reset, which
    // membersChanged restores.
    void reset() {
        beginResetModel();
        endResetModel();
    }

private:
    const RoomMembers& members_;
};

// The constructor builds the widgets, connects the session's signals and ends with applySettings,
// which needs chatView_, input_, memberView_ and phraseTree_ to exist already.
TChatForm::TChatForm(Lobby& lobby) : lobby_(lobby), session_(lobby.session()) {
    setWindowTitle(QStringLiteral("囲碁室"));
    resize(800, 545);

    chatView_ = new QTextEdit;
    chatView_->setObjectName(QStringLiteral("chatView"));
    chatView_->setReadOnly(true);
    chatView_->setUndoRedoEnabled(false);
    // The filter moves focus to the input line after a key is released in the read-only display
    // (see eventFilter).
    chatView_->installEventFilter(this);
    input_ = new QLineEdit;
    input_->setObjectName(QStringLiteral("chatInput"));
    // A typed line holds at most 255 characters.
    input_->setMaxLength(255);
    connect(input_, &QLineEdit::returnPressed, this, &TChatForm::inputReturnPressed);
    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(2);
    leftLayout->addWidget(chatView_, 1);
    leftLayout->addWidget(input_);

    // The model has this window as parent, but the destructor deletes it after detaching the view.
    memberModel_ = new MemberTableModel(session_.members(), this);
    memberView_ = new QTreeView;
    memberView_->setObjectName(QStringLiteral("memberList"));
    memberView_->setModel(memberModel_);
    memberView_->setRootIsDecorated(false);
    memberView_->setUniformRowHeights(true);
    memberView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several members may be selected; muting applies to all of them, while details and challenges
    // use only the first (selectedMember).
    memberView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    memberView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    memberView_->setAllColumnsShowFocus(true);
    memberView_->header()->setSectionsClickable(true);
    memberView_->header()->setStretchLastSection(true);
    memberView_->header()->resizeSection(0, 70);
    memberView_->header()->resizeSection(1, 70);
    memberView_->header()->resizeSection(2, 60);
    // Header clicks sort the session's list itself rather than a proxy, so the new order is the
    // list's own order.
    connect(memberView_->header(), &QHeaderView::sectionClicked, this, &TChatForm::sortByColumn);
    memberView_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Double-clicking a row opens the same profile as the details button, for the first selected
    // member.
    connect(memberView_, &QTreeView::doubleClicked, this, [this] { memberDetailsClicked(); });

    phrasePane_ = new QWidget;
    auto* phraseLayout = new QVBoxLayout(phrasePane_);
    phraseLayout->setContentsMargins(0, 0, 0, 0);
    phraseLayout->setSpacing(0);
    auto* phraseHeader = new QLabel(QStringLiteral("定型文"));
    phraseHeader->setFrameStyle(QFrame::Panel | QFrame::Raised);
    phraseHeader->setContentsMargins(4, 2, 4, 2);
    phraseTree_ = new QTreeWidget;
    phraseTree_->setObjectName(QStringLiteral("phraseTree"));
    phraseTree_->setHeaderHidden(true);
    connect(phraseTree_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { phraseClicked(item); });
    phraseLayout->addWidget(phraseHeader);
    phraseLayout->addWidget(phraseTree_, 1);

    rightSplitter_ = new QSplitter(Qt::Vertical);
    rightSplitter_->addWidget(memberView_);
    rightSplitter_->addWidget(phrasePane_);
    rightSplitter_->setChildrenCollapsible(false);
    // rightPanel_ is the same splitter, so hiding it in updateRightPanel hides both the member
    // list and the phrase pane.
    rightPanel_ = rightSplitter_;

    mainSplitter_ = new QSplitter(Qt::Horizontal);
    mainSplitter_->addWidget(left);
    mainSplitter_->addWidget(rightSplitter_);
    mainSplitter_->setStretchFactor(0, 1);
    mainSplitter_->setStretchFactor(1, 0);
    // 560 and 240 pixels add up to the initial 800 width; the stretch factors give later width
    // changes to the chat side only.
    mainSplitter_->setSizes({560, 240});
    mainSplitter_->setChildrenCollapsible(false);
    setCentralWidget(mainSplitter_);

    // buildMenus must run before buildToolBar, because the toolbar reuses leaveAction_ created in
    // the file menu.
    buildMenus();
    buildToolBar();
    // Before the menu appears, the mute check mark is set from the first selected member's muted
    // flag; with no selection the lookup is for member 0, and when no row is found the mark is
    // cleared.
    connect(memberView_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        std::int32_t member = selectedMember();
        const MemberRow* row = session_.members().row(member);
        muteAction_->setChecked(row && row->muted);
        memberMenu_->popup(memberView_->viewport()->mapToGlobal(at));
    });

    statusLabel_ = new QLabel;
    statusBar()->addWidget(statusLabel_, 1);

    connect(&session_, &RoomSession::roomEntered, this, &TChatForm::showRoom);
    connect(&session_, &RoomSession::membersChanged, this, &TChatForm::membersChanged);
    // A session-side clear empties the display directly.
    connect(&session_, &RoomSession::chatCleared, chatView_, &QTextEdit::clear);
    connect(&session_, &RoomSession::chatLine, this, &TChatForm::appendLine);
    connect(&session_, &RoomSession::message, this,
            [this](const QString& caption, const QString& text) { lobby_.showMessage(caption, text); });
    connect(&session_, &RoomSession::alert, this, [this] { lobby_.sound().beep(); });
    // A closed connection goes through closeHandling with the session's leaving flag.
    connect(&session_, &RoomSession::connectionClosed, this, &TChatForm::closeHandling);
    connect(&session_, &RoomSession::hideRoomWindow, this, &QWidget::hide);
    connect(&session_, &RoomSession::showRoomWindow, this, [this] {
        setEnabled(true);
        show();
    });
    // The watch list is created without a Qt parent, which is why the destructor deletes it.
    watchList_ = new TMessForm3(session_);
    connect(&session_, &RoomSession::gameWindowChanged, this, &TChatForm::updateMemberWindow);
    connect(&session_, &RoomSession::hideSideWindows, this, [this] {
        watchList_->hide();
        lobby_.statusForm()->hide();
    });
    connect(&session_, &RoomSession::messageSound, this, [this] { lobby_.sound().play(lobby_.messageSoundFile()); });
    connect(&session_, &RoomSession::gameListReady, this, [this] { watchList_->showRows(session_.gameListRows()); });
    connect(&session_, &RoomSession::fileReceived, this, &TChatForm::saveReceivedFile);
    // The mute flags live in the member list, so only the model is reset; the selection is not
    // restored here.
    connect(&session_, &RoomSession::muteChanged, this, [this] { memberModel_->reset(); });
    connect(&session_, &RoomSession::adminReply, this, [this](const QString& text) {
        // The server's answer replaces what the display held.
        chatView_->clear();
        appendLine(adminReplyLine(text.toStdString()));
    });
    connect(&session_, &RoomSession::serverFileReceived, this, [this](const QByteArray& content) {
        // Server files reach the settings window only once one is attached.
        if (settingsForm_) settingsForm_->receiveServerFile(content);
    });

    // Runs last, so fonts and phrases go to widgets that now exist.
    applySettings();
}

TChatForm::~TChatForm() {
    // Disconnecting first keeps session signals from reaching slots while the widgets are being
    // torn down.
    session_.disconnect(this);
    // Member windows and the watch list have no Qt parent and are owned here.
    for (auto& [topic, window] : memberWindows_) delete window;
    delete watchList_;
    // The view is detached before the model goes, so it holds no pointer to a deleted model.
    memberView_->setModel(nullptr);
    delete memberModel_;
}

void TChatForm::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    file->addAction(QStringLiteral("開く"), this, &TChatForm::openChat);
    file->addAction(QStringLiteral("保存"), this, &TChatForm::saveChat);
    file->addSeparator();
    file->addAction(QStringLiteral("印刷"), this, &TChatForm::printChat);
    file->addAction(QStringLiteral("ﾌﾟﾘﾝﾀ設定"), this, &TChatForm::printerSetup);
    file->addSeparator();
    // Kept as a member because the toolbar adds the same action; both trigger leaveRoom.
    leaveAction_ = new QAction(QStringLiteral("退室"), this);
    connect(leaveAction_, &QAction::triggered, this, &TChatForm::leaveRoom);
    file->addAction(leaveAction_);

    QMenu* view = menuBar()->addMenu(QStringLiteral("表示"));
    phrasesViewAction_ = view->addAction(QStringLiteral("定型文"));
    membersViewAction_ = view->addAction(QStringLiteral("入室ウインドウ"));
    captionsAction_ = view->addAction(QStringLiteral("ｱｲｺﾝ説明"));
    // All three view options start checked, matching the visible panes and the captioned buttons.
    for (QAction* a : {phrasesViewAction_, membersViewAction_, captionsAction_}) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    connect(phrasesViewAction_, &QAction::toggled, this, [this] { updateRightPanel(); });
    // When the member list is shown again, the right splitter is split about evenly by the chat
    // display's height; for a height of 501 the sizes are 251 and 250, the odd pixel going to the
    // member list.
    connect(membersViewAction_, &QAction::toggled, this, [this](bool on) {
        updateRightPanel();
        int h = chatView_->height();
        if (on) rightSplitter_->setSizes({h - h / 2, h / 2});
    });
    // Without captions each toolbar button is pinned to 39 by 38 pixels; turning captions back on
    // lifts both limits, so the buttons size to icon and text again.
    connect(captionsAction_, &QAction::toggled, this, [this](bool on) {
        toolBar_->setToolButtonStyle(on ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
        for (QAction* a : toolBar_->actions()) {
            QWidget* w = toolBar_->widgetForAction(a);
            if (!w) continue;
            if (on) {
                w->setMinimumSize(0, 0);
                w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            } else {
                w->setFixedSize(39, 38);
            }
        }
    });

    QMenu* settingsMenu = menuBar()->addMenu(QStringLiteral("設定"));
    // Each settings entry opens one page of the settings window and does nothing until
    // attachSettingsForm has supplied one.
    auto settingsItem = [this, settingsMenu](const QString& text, SettingsPage page) {
        return settingsMenu->addAction(text, this, [this, page] {
            if (settingsForm_) settingsForm_->openPage(page);
        });
    };
    settingsItem(QStringLiteral("ﾁｬｯﾄ設定"), SettingsPage::Chat);
    // The two game-settings entries are kept so setRoom can show only the current room's entry.
    goSettingsAction_ = settingsItem(QStringLiteral("囲碁対局設定"), SettingsPage::Go);
    shogiSettingsAction_ = settingsItem(QStringLiteral("将棋対局設定"), SettingsPage::Shogi);
    settingsItem(QStringLiteral("定型文設定"), SettingsPage::Phrases);

    QMenu* help = menuBar()->addMenu(QStringLiteral("ﾍﾙﾌﾟ（&H）"));
    help->addAction(QStringLiteral("ﾏﾆｭｱﾙﾍﾟｰｼﾞを開く"), this, &TChatForm::openHelp);
    help->addAction(QStringLiteral("苦情要望のﾒｰﾙを書く"), this, &TChatForm::writeMail);
    help->addAction(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"), this, &TChatForm::showVersion);
}

void TChatForm::buildToolBar() {
    detailsAction_ = new QAction(QStringLiteral("入室者詳細"), this);
    statusAction_ = new QAction(QStringLiteral("状態変更"), this);
    watchAction_ = new QAction(QStringLiteral("対局観戦"), this);
    challengeAction_ = new QAction(QStringLiteral("対局申込み"), this);
    connect(detailsAction_, &QAction::triggered, this, &TChatForm::memberDetailsClicked);
    connect(statusAction_, &QAction::triggered, this, &TChatForm::changeStatusClicked);
    // Watching asks the session for the game list; the list arrives later as gameListReady and is
    // shown in the watch list.
    connect(watchAction_, &QAction::triggered, this, [this] { session_.requestGameList(); });
    // A challenge goes to the first selected member, or to number 0 when none is selected.
    connect(challengeAction_, &QAction::triggered, this, [this] { session_.challengeSelected(selectedMember()); });

    toolBar_ = new QToolBar(QStringLiteral("ツールバー"));
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    toolBar_->setMovable(false);
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolBar_->setIconSize(QSize(24, 24));
    toolBar_->addAction(detailsAction_);
    toolBar_->addAction(statusAction_);
    toolBar_->addAction(watchAction_);
    toolBar_->addAction(challengeAction_);
    toolBar_->addSeparator();
    toolBar_->addAction(leaveAction_);
    addToolBar(Qt::BottomToolBarArea, toolBar_);

    // The context menu offers the same requests as the toolbar, plus automatic choice of an
    // opponent and muting.
    memberMenu_ = new QMenu(this);
    memberMenu_->addAction(QStringLiteral("ステータスを見る"), this, &TChatForm::memberDetailsClicked);
    memberMenu_->addAction(QStringLiteral("観戦する"), this, [this] { session_.requestGameList(); });
    memberMenu_->addAction(QStringLiteral("対局申込み"), this, [this] { session_.challengeSelected(selectedMember()); });
    memberMenu_->addAction(QStringLiteral("対局者自動選択"), this, [this] { session_.autoChoose(); });
    memberMenu_->addSeparator();
    muteAction_ = memberMenu_->addAction(QStringLiteral("無視する"));
    muteAction_->setCheckable(true);
    // triggered passes the new checked state, so one action both mutes and unmutes the selection.
    connect(muteAction_, &QAction::triggered, this, &TChatForm::setSelectedMuted);
}

void TChatForm::loadIcons() {
    // Looking up the style's icons is the slowest part of building this window,
    // so it waits until the window is first needed rather than delaying the
    // login window.
    if (iconsLoaded_) return;
    // Set first, so repeated calls from showEvent, setRoom and fillPhraseTree do the lookup once.
    iconsLoaded_ = true;
    QStyle* st = style();
    detailsAction_->setIcon(st->standardIcon(QStyle::SP_FileDialogInfoView));
    statusAction_->setIcon(st->standardIcon(QStyle::SP_BrowserReload));
    watchAction_->setIcon(st->standardIcon(QStyle::SP_FileDialogContentsView));
    leaveAction_->setIcon(st->standardIcon(QStyle::SP_DialogCloseButton));
    // fillPhraseTree reads these two icons, which is why it calls loadIcons before building items.
    folderIcon_ = st->standardIcon(QStyle::SP_DirIcon);
    phraseIcon_ = st->standardIcon(QStyle::SP_FileIcon);
}

void TChatForm::applySettings() {
    const settings::ChatSettings& chat = lobby_.values.chat;
    QFont font(qs(chat.fontName));
    // A size of zero or less falls back to 9 points.
    font.setPointSize(chat.fontSize > 0 ? chat.fontSize : 9);
    // fontStyle is a bit set: 1 bold, 2 italic, 4 underline, 8 strike-out; a value of 5 gives bold
    // underlined text.
    font.setBold(chat.fontStyle & 1);
    font.setItalic(chat.fontStyle & 2);
    font.setUnderline(chat.fontStyle & 4);
    font.setStrikeOut(chat.fontStyle & 8);
    chatView_->setFont(font);
    // Setting the document's default font as well makes text without its own format follow;
    // appendLine gives each segment the widget font.
    chatView_->document()->setDefaultFont(font);
    input_->setFont(font);
    // The input line's height follows the font: the font's line height plus 10 pixels.
    input_->setFixedHeight(QFontMetrics(font).height() + 10);
    memberView_->setFont(font);
    phraseTree_->setFont(font);
    QPalette pal = chatView_->palette();
    pal.setColor(QPalette::Base, toQColor(chat.chatWindowColor));
    chatView_->setPalette(pal);
    // Rebuilt here, so the phrase tree also follows changes saved in the settings window.
    fillPhraseTree();
}

void TChatForm::fillPhraseTree() {
    phraseTree_->clear();
    // With no phrase data the tree stays empty and the icons stay unloaded.
    if (lobby_.phraseBuffer.empty()) return;
    loadIcons();
    settings::PhraseRead read = settings::readPhrases(lobby_.phraseBuffer);
    const QIcon& folder = folderIcon_;
    const QIcon& phrase = phraseIcon_;
    // A std::function lets the lambda call itself; capturing by reference holds because the
    // recursion finishes before read and the icon references go out of scope.
    std::function<void(settings::NodeId, QTreeWidgetItem*)> add = [&](settings::NodeId parent, QTreeWidgetItem* into) {
        for (settings::NodeId id : read.tree.children(parent)) {
            const settings::PhraseNode* node = read.tree.node(id);
            auto* item = into ? new QTreeWidgetItem(into) : new QTreeWidgetItem(phraseTree_);
            item->setText(0, qs(node->text));
            // Level 0 nodes are headings with a folder icon; any other level gets the phrase icon,
            // and the level is also kept in the user role.
            item->setIcon(0, node->level == 0 ? folder : phrase);
            item->setData(0, Qt::UserRole, node->level);
            add(id, item);
        }
    };
    // kNoNode as parent yields the top-level nodes, which become top-level items of the tree.
    add(settings::kNoNode, nullptr);
}

void TChatForm::setRoom(Room room) {
    loadIcons();
    session_.setRoom(room);
    const bool go = room == Room::Go;
    setWindowTitle(go ? QStringLiteral("囲碁室") : QStringLiteral("将棋室"));
    goSettingsAction_->setVisible(go);
    shogiSettingsAction_->setVisible(!go);
    // The challenge button's picture differs between the rooms.
    challengeAction_->setIcon(style()->standardIcon(go ? QStyle::SP_DialogApplyButton : QStyle::SP_DialogYesButton));
    // The status line starts as the caption; membersChanged later appends the member count.
    statusLabel_->setText(windowTitle());
}

void TChatForm::connectRoom() {
    const bool go = lobby_.room == Room::Go;
    // Each room has its own server setting; splitServerAddress gives an empty optional when it
    // cannot split it.
    const std::string& setting = go ? lobby_.values.server.igo1 : lobby_.values.server.darido1;
    auto address = settings::splitServerAddress(setting);
    RoomSession::Login login;
    // Without stored credentials the login keeps its default values.
    if (lobby_.credentials) {
        login.id = lobby_.credentials->id;
        login.password = lobby_.credentials->password;
        login.number = lobby_.credentials->number;
    }
    session_.setLogin(login);
    // The password in this local copy is overwritten once it has been handed to the session.
    std::fill(login.password.begin(), login.password.end(), '\0');
    session_.setRoom(lobby_.room);
    settings::ResolvedPath board = lobby_.boardProgram(lobby_.room);
    // A board program path that did not resolve is passed as an empty string.
    session_.setBoardProgram(board.status == settings::PathStatus::Ok ? board.path.string() : std::string());
    session_.setShowFrameTypes(!lobby_.values.wind.windowMax);
    session_.setAlertWord(lobby_.values.chat.beepString);
    // Without ":" there is no host: the attempt fails like an unreachable server.
    session_.connectTo(address ? qs(address->host) : QString(), address ? qs(address->port) : QString());
}

void TChatForm::closeHandling(bool leaving) {
    // Both branches reset the room selection guard and re-enable connecting in the reconnect
    // window, so a later attempt can start.
    lobby_.roomSelectForm()->resetGuard();
    if (leaving) {
        // close() runs closeEvent, which drops the connection and shows the login window.
        close();
    } else {
        // Without leaving, the member is asked whether to reconnect.
        lobby_.reconnectForm()->showWithText(kReconnectText);
    }
    lobby_.reconnectForm()->enableConnect();
    // Emitted after the lobby's windows are updated, so listeners see the final state.
    emit connectionClosed();
}

void TChatForm::leaveRoom() { session_.leave(); }

void TChatForm::closeEvent(QCloseEvent* event) {
    lobby_.roomSelectForm()->resetGuard();
    lobby_.reconnectForm()->enableConnect();
    // closeEvent runs for every close, whether by leaving or by the window's close button, so the
    // connection is dropped here rather than in leaveRoom.
    session_.dropConnection();
    // The lobby's side of every board conversation goes away with this window.
    if (BoardLink* link = lobby_.link()) link->closeAll();
    lobby_.loginForm()->show();
    // The close is always accepted.
    event->accept();
}

void TChatForm::showEvent(QShowEvent* event) {
    // Icons are set before the toolbar is first painted.
    loadIcons();
    QMainWindow::showEvent(event);
}

bool TChatForm::eventFilter(QObject* watched, QEvent* event) {
    // A key released in the read-only display moves focus to the input line; the event is still
    // passed on, so the display handles it as usual.
    if (watched == chatView_ && event->type() == QEvent::KeyRelease) input_->setFocus();
    return QMainWindow::eventFilter(watched, event);
}

void TChatForm::attachSettingsForm(TJOBForm* form) {
    // Stored so later server files, administrator state and the settings menu entries can reach
    // the form; nothing here clears it.
    settingsForm_ = form;
    TJOBForm::AdminLink link;
    link.chatInput = [this] { return input_->text(); };
    link.clearChatInput = [this] { input_->clear(); };
    // Admin frames are refused with false while the session is not connected; otherwise they are
    // queued and true is returned.
    link.sendFrame = [this](const std::string& frame) {
        if (!session_.connected()) return false;
        session_.sendFrame(frame);
        return true;
    };
    form->setAdminLink(std::move(link));
    // The form pulls the log when it needs it; each call copies the session's current lines into a
    // new QStringList.
    form->setCommandLogSource([this] {
        QStringList lines;
        for (const std::string& line : session_.commandLog()) lines << qs(line);
        return lines;
    });
    // Saving settings also refreshes the alert word in the session, while a font change only
    // reapplies the display settings.
    auto applied = [this] {
        applySettings();
        session_.setAlertWord(lobby_.values.chat.beepString);
    };
    connect(form, &TJOBForm::settingsSaved, this, applied);
    connect(form, &TJOBForm::chatFontChanged, this, &TChatForm::applySettings);
}

void TChatForm::showRoom() {
    // The administrator flag comes from the session once the room is entered and is copied to the
    // lobby and to the settings window.
    lobby_.administrator = session_.administrator();
    if (settingsForm_) settingsForm_->setAdministrator(session_.administrator());
    lobby_.roomSelectForm()->hide();
    // The room selection, reconnect and login windows all close when the room is entered.
    lobby_.roomSelectForm()->resetGuard();
    lobby_.reconnectForm()->hide();
    lobby_.loginForm()->hide();
    // Back in the room while games go on: the room window stays hidden.
    if (!session_.gamesInProgress()) {
        // The maximized state is added to whatever state the window already had, before it is
        // shown.
        if (lobby_.values.wind.windowMax) setWindowState(windowState() | Qt::WindowMaximized);
        show();
        raise();
    }
    // Emitted even when the window stays hidden.
    emit roomEntered();
}

// --- Display ----------------------------------------------------------------------

QString TChatForm::memberName(std::int32_t number) const { return qs(session_.memberName(number)); }

// Each chat line is appended at the end through its own cursor, so the member's cursor in the
// display is not moved.
void TChatForm::appendLine(const ChatLine& line) {
    const std::array<int, 5>& colors = lobby_.values.chat.colors;
    QTextCursor saved = chatView_->textCursor();
    QTextCursor c(chatView_->document());
    c.movePosition(QTextCursor::End);
    QTextBlockFormat block;
    // The new text starts with a plain block format, so an indent set by the previous line does
    // not carry over.
    c.setBlockFormat(block);
    const QFont font = chatView_->font();
    for (const ChatSegment& seg : line) {
        if (seg.leftIndent != 0) {
            // Wrapped lines of a chat line start below the text, not below the time.
            QTextBlockFormat indented;
            // A hanging indent: the left margin moves all lines right by leftIndent and the
            // negative text indent pulls the first line back; with leftIndent 60 the first line
            // starts at 0 and wrapped lines at 60.
            indented.setLeftMargin(seg.leftIndent);
            indented.setTextIndent(-seg.leftIndent);
            c.setBlockFormat(indented);
        }
        QTextCharFormat format;
        format.setFont(font);
        // seg.color indexes the five configured colours, so it must lie between 0 and 4.
        format.setForeground(toQColor(colors[static_cast<std::size_t>(seg.color)]));
        QString text = qs(seg.text);
        // Line breaks are normalised to LF, which insertText turns into new blocks.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        c.insertText(text, format);
    }
    // Restoring the saved cursor keeps a selection the member is making.
    if (saved.hasSelection()) chatView_->setTextCursor(saved);
    // The view scrolls to the bottom after every line, even when the member had scrolled up.
    chatView_->verticalScrollBar()->setValue(chatView_->verticalScrollBar()->maximum());
}

// Notices take the same path, built as a ChatLine by noticeLine.
void TChatForm::appendNotice(const QString& text) { appendLine(noticeLine(text.toStdString())); }

void TChatForm::membersChanged() {
    // The selection follows the members, not the rows.
    std::vector<std::int32_t> selected;
    // selectedRows() returns column 0 indexes, whose user role is the member number.
    for (const QModelIndex& i : memberView_->selectionModel()->selectedRows())
        selected.push_back(i.data(Qt::UserRole).toInt());
    memberModel_->reset();
    for (std::int32_t number : selected) {
        int row = session_.members().find(number);
        // Members who have left drop out of the selection.
        if (row < 0) continue;
        memberView_->selectionModel()->select(memberModel_->index(row, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    statusLabel_->setText(QStringLiteral("%1　入室者 %2人").arg(windowTitle()).arg(session_.members().size()));
}

void TChatForm::sortByColumn(int column) {
    // Only the three model columns map to a SortColumn value; other sections are ignored.
    if (column < 0 || column > 2) return;
    session_.members().sort(static_cast<SortColumn>(column));
    // membersChanged does the reset, restores the selection and refreshes the count.
    membersChanged();
}

std::int32_t TChatForm::selectedMember() const {
    QModelIndexList rows = memberView_->selectionModel()->selectedRows();
    // 0 stands for no member; callers pass it on to the session as is.
    if (rows.isEmpty()) return 0;
    return rows.front().data(Qt::UserRole).toInt();
}

void TChatForm::setSelectedMuted(bool muted) {
    for (const QModelIndex& i : memberView_->selectionModel()->selectedRows())
        session_.members().setMuted(i.data(Qt::UserRole).toInt(), muted);
    memberModel_->reset();
}

void TChatForm::updateRightPanel() {
    const bool members = membersViewAction_->isChecked();
    const bool phrases = phrasesViewAction_->isChecked();
    memberView_->setVisible(members);
    phrasePane_->setVisible(phrases);
    // The right panel hides only when both parts are off; the chat side then takes the full width.
    rightPanel_->setVisible(members || phrases);
}

// --- Typing and commands --------------------------------------------------------------

void TChatForm::inputReturnPressed() {
    // The own line is not drawn here: the display shows what the server relays.
    if (session_.sendRoomChat(input_->text().toStdString())) input_->clear();
}

void TChatForm::phraseClicked(QTreeWidgetItem* item) {
    // Top-level items come from the phrase tree's first level; only their children are phrases.
    if (!item || !item->parent()) return;  // a heading
    input_->setText(item->text(0));
    input_->setFocus();
    // The cursor goes to the end, so typing continues the phrase.
    input_->setCursorPosition(static_cast<int>(input_->text().size()));
}

void TChatForm::changeStatusClicked() {
    // Until the member list arrives, there is no own status to change.
    if (session_.members().empty()) return;
    lobby_.statusForm()->openFor(session_.ownStatus());
}

void TChatForm::memberDetailsClicked() { session_.openProfile(selectedMember()); }

// Looks up without creating; nullptr when no window exists for the topic.
TForm2* TChatForm::memberWindow(const std::string& topic) const {
    auto it = memberWindows_.find(topic);
    return it == memberWindows_.end() ? nullptr : it->second;
}

void TChatForm::updateMemberWindow(const QString& qtopic) {
    const std::string topic = qtopic.toStdString();
    const Game* g = session_.games().find(topic);
    auto it = memberWindows_.find(topic);
    // A topic with no game in the session gets a last refresh of its window, which is then left to
    // the event loop to delete and removed from the map, so a later game on the same topic starts
    // a fresh window.
    if (!g) {
        if (it != memberWindows_.end()) {
            it->second->refresh();
            it->second->deleteLater();
            memberWindows_.erase(it);
        }
        return;
    }
    if (it == memberWindows_.end()) {
        auto* window = new TForm2(session_, topic);
        window->setFont(font());
        // The window asks for the room window's top-left corner at the time of use, so it follows
        // moves of the room window.
        window->roomCorner = [this] { return frameGeometry().topLeft(); };
        it = memberWindows_.emplace(topic, window).first;
    }
    // New and existing windows alike are refreshed.
    it->second->refresh();
}

void TChatForm::saveReceivedFile(const QString& sender, const QString& fileName, const QByteArray& content) {
    Q_UNUSED(sender);
    // The bytes wait in a temporary file while the member chooses where they go;
    // the temporary file goes in every case.
    QTemporaryFile temp(QDir::tempPath() + QStringLiteral("/TMPXXXXXX"));
    // A failed open, short write or failed flush ends the save without a message, and the received
    // bytes are lost.
    if (!temp.open() || temp.write(content) != content.size() || !temp.flush()) return;
    // When chooseSaveFile is set, it takes the place of the save dialog.
    QString target = chooseSaveFile ? chooseSaveFile(fileName)
                                    : QFileDialog::getSaveFileName(this, QStringLiteral("保存"), fileName);
    if (target.isEmpty()) return;
    // The temporary file is read back from its start; QTemporaryFile removes it when temp goes out
    // of scope.
    temp.seek(0);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) return;
    out.write(temp.readAll());
    // QSaveFile replaces the target only on commit, so a failed write leaves an existing target
    // unchanged; no message is shown either way.
    out.commit();
}

void TChatForm::saveChat() {
    QString selectedFilter;
    QString name = QFileDialog::getSaveFileName(this, QStringLiteral("保存"), QString(),
                                                QStringLiteral("ﾃｷｽﾄﾌｧｲﾙｶﾗｰ (*.html);;ﾃｷｽﾄﾌｧｲﾙ (*.txt)"),
                                                &selectedFilter);
    if (name.isEmpty()) return;
    // A name without a suffix gets one from the chosen filter: .txt if the filter mentions txt,
    // otherwise .html.
    if (QFileInfo(name).suffix().isEmpty()) name += selectedFilter.contains(QStringLiteral("txt")) ? ".txt" : ".html";
    // The whole log or nothing: the old file stays until the new one is complete.
    // Owner-only, since the log holds whispers meant for this member.
    const std::string bytes =
        name.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive)
            ? sjis::fromUtf8(chatView_->toPlainText().replace('\n', QStringLiteral("\r\n")).toStdString())
            : chatView_->toHtml().toUtf8().toStdString();
    // A .txt name gets Shift JIS text with CRLF line ends, any other name the display's HTML as
    // UTF-8; any failure status gives a single warning.
    if (files::writeAtomically(std::filesystem::path(name.toStdString()), bytes, files::FileAccess::OwnerOnly) !=
        files::WriteStatus::Ok)
        lobby_.showMessage(QStringLiteral("警告"), QStringLiteral("保存できませんでした。"));
}

void TChatForm::openChat() {
    QString name = QFileDialog::getOpenFileName(this, QStringLiteral("開く"), QString(),
                                                QStringLiteral("ﾃｷｽﾄﾌｧｲﾙｶﾗｰ (*.html);;ﾃｷｽﾄﾌｧｲﾙ (*.txt)"));
    if (name.isEmpty()) return;
    QFile file(name);
    // Files over 16 MiB (16,777,216 bytes) and files that cannot be opened are ignored without a
    // message.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 16 * 1024 * 1024) return;
    QByteArray bytes = file.readAll();
    // A .txt file is read as Shift JIS and shown as plain text without colours; anything else is
    // read as UTF-8 HTML; either way it replaces what the display held.
    if (name.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive))
        chatView_->setPlainText(qs(sjis::toUtf8(bytes.toStdString())));
    else
        chatView_->setHtml(QString::fromUtf8(bytes));
}

// Printing comes with the print module (Qt Print Support), loaded at the
// first use; without it nothing is printed.
void TChatForm::printChat() {
    if (const printmodule::Functions* print = printmodule::functions())
        print->print(chatView_, QStringLiteral("TokiDarido"));
}

void TChatForm::printerSetup() {
    if (const printmodule::Functions* print = printmodule::functions()) print->pageSetup(this);
}

void TChatForm::openHelp() {
    // With an empty help address the menu item does nothing.
    if (!lobby_.values.server.help.empty()) QDesktopServices::openUrl(QUrl(qs(lobby_.values.server.help)));
}

void TChatForm::writeMail() {
    // Without credentials the ID in the mail body stays empty.
    std::string id = lobby_.credentials ? lobby_.credentials->id : std::string();
    QString link = QStringLiteral("mailto:%1?subject=朱鷺囲碁の件&body=ID番号「%2」の%3です")
                       .arg(qs(lobby_.values.server.mail), qs(id), qs(session_.ownRecord().name));
    QDesktopServices::openUrl(QUrl(link));
}

void TChatForm::showVersion() {
    // The command log is revealed only when a settings window is attached and revealsCommandLog
    // accepts the configured alert word.
    if (settingsForm_ && revealsCommandLog(lobby_.values.chat.beepString)) settingsForm_->revealCommandLog();
    const std::uint32_t v = lobby_.env().version;
    // The high 16 bits of the version go before the dot and the low 16 after it; 0x00020005 shows
    // as ver2.5.
    lobby_.showMessage(QStringLiteral("情報"), QStringLiteral("「翠盤」 ver%1.%2").arg(v >> 16).arg(v & 0xFFFF));
}

}  // namespace lobby
