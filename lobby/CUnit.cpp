#include "lobby/CUnit.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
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

#include "lobby/ChangeStatus.h"
#include "lobby/GOIDPASS.h"
#include "lobby/GameSelectUnit.h"
#include "lobby/LOGIN.h"
#include "lobby/lobbyapp.h"
#include "lobby/net/sockh2.h"
#include "shared/settings/phrases.h"
#include "shared/text/sjis.h"
#include "shared/ui/sound.h"

namespace lobby {

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QColor toQColor(int windowsColor) {
    Rgb c = fromWindowsColor(windowsColor);
    return QColor(c.red, c.green, c.blue);
}

// The club's administrator is recognised by this name in the member list.
constexpr std::string_view kAdministratorName = "管理人";

const QString kReconnectText = QStringLiteral("接続が切れています。接続を試みますか？");

}  // namespace

// The member list as the view sees it: three columns over RoomMembers.
class MemberTableModel : public QAbstractTableModel {
public:
    MemberTableModel(const RoomMembers& members, QObject* parent) : QAbstractTableModel(parent), members_(members) {}

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(members_.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(members_.size())) return {};
        const MemberRow& row = members_.rows()[static_cast<std::size_t>(index.row())];
        if (role == Qt::DisplayRole) {
            switch (index.column()) {
                case 0: return qs(row.name);
                case 1: return qs(row.rank.label);
                case 2: return qs(row.status);
            }
        } else if (role == Qt::UserRole) {
            switch (index.column()) {
                case 0: return row.number;
                case 1: return row.rank.rating;
                case 2: return row.statusCode;
            }
        } else if (role == Qt::ToolTipRole && index.column() == 0) {
            return qs(row.introduction);
        } else if (role == Qt::ForegroundRole && row.muted) {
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

    void reset() {
        beginResetModel();
        endResetModel();
    }

private:
    const RoomMembers& members_;
};

TChatForm::TChatForm(Lobby& lobby) : lobby_(lobby), watchdog_(lobby.env().clock) {
    setWindowTitle(QStringLiteral("囲碁室"));
    resize(800, 545);

    chatView_ = new QTextEdit;
    chatView_->setObjectName(QStringLiteral("chatView"));
    chatView_->setReadOnly(true);
    chatView_->setUndoRedoEnabled(false);
    chatView_->installEventFilter(this);
    input_ = new QLineEdit;
    input_->setObjectName(QStringLiteral("chatInput"));
    input_->setMaxLength(255);
    connect(input_, &QLineEdit::returnPressed, this, &TChatForm::inputReturnPressed);
    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(2);
    leftLayout->addWidget(chatView_, 1);
    leftLayout->addWidget(input_);

    memberModel_ = new MemberTableModel(members_, this);
    memberView_ = new QTreeView;
    memberView_->setObjectName(QStringLiteral("memberList"));
    memberView_->setModel(memberModel_);
    memberView_->setRootIsDecorated(false);
    memberView_->setUniformRowHeights(true);
    memberView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    memberView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    memberView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    memberView_->setAllColumnsShowFocus(true);
    memberView_->header()->setSectionsClickable(true);
    memberView_->header()->setStretchLastSection(true);
    memberView_->header()->resizeSection(0, 70);
    memberView_->header()->resizeSection(1, 70);
    memberView_->header()->resizeSection(2, 60);
    connect(memberView_->header(), &QHeaderView::sectionClicked, this, &TChatForm::sortByColumn);
    memberView_->setContextMenuPolicy(Qt::CustomContextMenu);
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
    rightPanel_ = rightSplitter_;

    mainSplitter_ = new QSplitter(Qt::Horizontal);
    mainSplitter_->addWidget(left);
    mainSplitter_->addWidget(rightSplitter_);
    mainSplitter_->setStretchFactor(0, 1);
    mainSplitter_->setStretchFactor(1, 0);
    mainSplitter_->setSizes({560, 240});
    mainSplitter_->setChildrenCollapsible(false);
    setCentralWidget(mainSplitter_);

    buildMenus();
    buildToolBar();
    connect(memberView_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        std::int32_t member = selectedMember();
        const MemberRow* row = members_.row(member);
        muteAction_->setChecked(row && row->muted);
        memberMenu_->popup(memberView_->viewport()->mapToGlobal(at));
    });

    statusLabel_ = new QLabel;
    statusBar()->addWidget(statusLabel_, 1);

    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &TChatForm::watchdogTick);
    cacheTimer_ = new QTimer(this);
    cacheTimer_->setSingleShot(true);
    cacheTimer_->setInterval(500);
    connect(cacheTimer_, &QTimer::timeout, this, [this] { lobby_.nameCache.flush(); });

    applySettings();
}

TChatForm::~TChatForm() {
    if (cacheTimer_->isActive()) lobby_.nameCache.flush();
    // The view outlives the member list while the window's children go; it must
    // not read the list after that.
    memberView_->setModel(nullptr);
    delete memberModel_;
    if (client_) {
        client_->frames().setHandler(nullptr);
        delete client_;
    }
}

void TChatForm::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    file->addAction(QStringLiteral("開く"), this, &TChatForm::openChat);
    file->addAction(QStringLiteral("保存"), this, &TChatForm::saveChat);
    file->addSeparator();
    file->addAction(QStringLiteral("印刷"), this, &TChatForm::printChat);
    file->addAction(QStringLiteral("ﾌﾟﾘﾝﾀ設定"), this, &TChatForm::printerSetup);
    file->addSeparator();
    leaveAction_ = new QAction(QStringLiteral("退室"), this);
    connect(leaveAction_, &QAction::triggered, this, &TChatForm::leaveRoom);
    file->addAction(leaveAction_);

    QMenu* view = menuBar()->addMenu(QStringLiteral("表示"));
    phrasesViewAction_ = view->addAction(QStringLiteral("定型文"));
    membersViewAction_ = view->addAction(QStringLiteral("入室ウインドウ"));
    captionsAction_ = view->addAction(QStringLiteral("ｱｲｺﾝ説明"));
    for (QAction* a : {phrasesViewAction_, membersViewAction_, captionsAction_}) {
        a->setCheckable(true);
        a->setChecked(true);
    }
    connect(phrasesViewAction_, &QAction::toggled, this, [this] { updateRightPanel(); });
    connect(membersViewAction_, &QAction::toggled, this, [this](bool on) {
        updateRightPanel();
        int h = chatView_->height();
        if (on) rightSplitter_->setSizes({h - h / 2, h / 2});
    });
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
    auto settingsItem = [this, settingsMenu](const QString& text) {
        return settingsMenu->addAction(text, this, [this, text] { lobby_.showSettingsWindow(text); });
    };
    settingsItem(QStringLiteral("ﾁｬｯﾄ設定"));
    goSettingsAction_ = settingsItem(QStringLiteral("囲碁対局設定"));
    shogiSettingsAction_ = settingsItem(QStringLiteral("将棋対局設定"));
    settingsItem(QStringLiteral("定型文設定"));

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

    memberMenu_ = new QMenu(this);
    memberMenu_->addAction(QStringLiteral("ステータスを見る"), this, &TChatForm::memberDetailsClicked);
    memberMenu_->addAction(QStringLiteral("観戦する"));
    memberMenu_->addAction(QStringLiteral("対局申込み"));
    memberMenu_->addAction(QStringLiteral("対局者自動選択"));
    memberMenu_->addSeparator();
    muteAction_ = memberMenu_->addAction(QStringLiteral("無視する"));
    muteAction_->setCheckable(true);
    connect(muteAction_, &QAction::triggered, this, &TChatForm::setSelectedMuted);
}

void TChatForm::loadIcons() {
    // Looking up the style's icons is the slowest part of building this window,
    // so it waits until the window is first needed rather than delaying the
    // login window.
    if (iconsLoaded_) return;
    iconsLoaded_ = true;
    QStyle* st = style();
    detailsAction_->setIcon(st->standardIcon(QStyle::SP_FileDialogInfoView));
    statusAction_->setIcon(st->standardIcon(QStyle::SP_BrowserReload));
    watchAction_->setIcon(st->standardIcon(QStyle::SP_FileDialogContentsView));
    leaveAction_->setIcon(st->standardIcon(QStyle::SP_DialogCloseButton));
    folderIcon_ = st->standardIcon(QStyle::SP_DirIcon);
    phraseIcon_ = st->standardIcon(QStyle::SP_FileIcon);
}

void TChatForm::applySettings() {
    const settings::ChatSettings& chat = lobby_.values.chat;
    QFont font(qs(chat.fontName));
    font.setPointSize(chat.fontSize > 0 ? chat.fontSize : 9);
    font.setBold(chat.fontStyle & 1);
    font.setItalic(chat.fontStyle & 2);
    font.setUnderline(chat.fontStyle & 4);
    font.setStrikeOut(chat.fontStyle & 8);
    chatView_->setFont(font);
    chatView_->document()->setDefaultFont(font);
    input_->setFont(font);
    input_->setFixedHeight(QFontMetrics(font).height() + 10);
    memberView_->setFont(font);
    phraseTree_->setFont(font);
    QPalette pal = chatView_->palette();
    pal.setColor(QPalette::Base, toQColor(chat.chatWindowColor));
    chatView_->setPalette(pal);
    fillPhraseTree();
}

void TChatForm::fillPhraseTree() {
    phraseTree_->clear();
    if (lobby_.phraseBuffer.empty()) return;
    loadIcons();
    settings::PhraseRead read = settings::readPhrases(lobby_.phraseBuffer);
    const QIcon& folder = folderIcon_;
    const QIcon& phrase = phraseIcon_;
    std::function<void(settings::NodeId, QTreeWidgetItem*)> add = [&](settings::NodeId parent, QTreeWidgetItem* into) {
        for (settings::NodeId id : read.tree.children(parent)) {
            const settings::PhraseNode* node = read.tree.node(id);
            auto* item = into ? new QTreeWidgetItem(into) : new QTreeWidgetItem(phraseTree_);
            item->setText(0, qs(node->text));
            item->setIcon(0, node->level == 0 ? folder : phrase);
            item->setData(0, Qt::UserRole, node->level);
            add(id, item);
        }
    };
    add(settings::kNoNode, nullptr);
}

void TChatForm::setRoom(Room room) {
    loadIcons();
    members_.setRoom(room);
    const bool go = room == Room::Go;
    setWindowTitle(go ? QStringLiteral("囲碁室") : QStringLiteral("将棋室"));
    goSettingsAction_->setVisible(go);
    shogiSettingsAction_->setVisible(!go);
    // The challenge button's picture differs between the rooms.
    challengeAction_->setIcon(style()->standardIcon(go ? QStyle::SP_DialogApplyButton : QStyle::SP_DialogYesButton));
    statusLabel_->setText(windowTitle());
}

bool TChatForm::connected() const { return client_ && client_->state() == net::TServerToClientH::State::Connected; }

void TChatForm::connectRoom() {
    if (client_) releaseConnection();
    const std::string& setting = lobby_.room == Room::Go ? lobby_.values.server.igo1 : lobby_.values.server.darido1;
    auto address = settings::splitServerAddress(setting);
    client_ = new net::TClientH(this);
    // Without ":" there is no host: the attempt fails like an unreachable server.
    client_->hostText = address ? qs(address->host) : QString();
    client_->portText = address ? qs(address->port) : QString();
    client_->frames().setHandler(this);
    client_->OnConnect = [this](net::TServerToClientH*) { onConnected(); };
    client_->OnRead = [this](net::TServerToClientH*, const char* bytes, int count) { onRead(bytes, count); };
    client_->OnClose = [this](net::TServerToClientH*) { closeHandling(); };
    client_->Connect();
}

void TChatForm::onConnected() {
    timer_->start();
    client_->SendStream("777");
    watchdog_.touch();
    protocol::EnterRoom enter;
    if (lobby_.credentials) {
        enter.id = std::string(protocol::trimmed(lobby_.credentials->id));
        enter.password = std::string(protocol::trimmed(lobby_.credentials->password));
        enter.member = protocol::parseInt32(protocol::trimmed(lobby_.credentials->number)).value_or(0);
    }
    sendFrame(protocol::encode(enter));
    std::fill(enter.password.begin(), enter.password.end(), '\0');
    chatEnabled_ = true;
    members_.clear();
    membersChanged();
}

void TChatForm::onRead(const char* bytes, int count) {
    if (!client_) return;
    if (count > 0) watchdog_.touch();
    client_->frames().feed(std::string_view(bytes, static_cast<std::size_t>(count)));
}

void TChatForm::sendFrame(std::string_view frame) {
    if (client_) client_->SendStream(frame);
}

void TChatForm::announceStatus(std::int32_t status) { sendFrame(protocol::encode(protocol::OwnStatus{status})); }

void TChatForm::releaseConnection() {
    if (!client_) return;
    net::TClientH* old = client_;
    client_ = nullptr;
    old->frames().setHandler(nullptr);
    old->OnConnect = nullptr;
    old->OnRead = nullptr;
    old->OnClose = nullptr;
    // Never freed inside its own event: the release runs from the event loop.
    QMetaObject::invokeMethod(this, [old] { delete old; }, Qt::QueuedConnection);
}

void TChatForm::closeHandling() {
    timer_->stop();
    lobby_.roomSelectForm()->resetGuard();
    releaseConnection();
    chatEnabled_ = false;
    if (leaveFlag_) {
        close();
    } else {
        lobby_.reconnectForm()->showWithText(kReconnectText);
    }
    lobby_.reconnectForm()->enableConnect();
    emit connectionClosed();
}

void TChatForm::scheduleNameCacheFlush() {
    // Entries come in bursts; the file is written once per burst, not once per member.
    if (!cacheTimer_->isActive()) cacheTimer_->start();
}

void TChatForm::watchdogTick() {
    if (connected() && watchdog_.expired()) closeHandling();
}

void TChatForm::leaveRoom() {
    if (connected()) {
        if (!leaveFlag_) {
            leaveFlag_ = true;
            sendFrame(protocol::encode(protocol::LeaveRoom{}));
            return;
        }
        // A second 退室: the socket is shut down. No event follows a close made
        // here, so the close handling runs at once and the window closes.
        client_->Close();
        closeHandling();
        return;
    }
    closeHandling();
}

void TChatForm::closeEvent(QCloseEvent* event) {
    timer_->stop();
    lobby_.roomSelectForm()->resetGuard();
    lobby_.reconnectForm()->enableConnect();
    releaseConnection();
    chatEnabled_ = false;
    lobby_.loginForm()->show();
    event->accept();
}

void TChatForm::showEvent(QShowEvent* event) {
    loadIcons();
    leaveFlag_ = false;
    QMainWindow::showEvent(event);
}

bool TChatForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == chatView_ && event->type() == QEvent::KeyRelease) input_->setFocus();
    return QMainWindow::eventFilter(watched, event);
}

// --- Frames ---------------------------------------------------------------------

void TChatForm::onFrameType(std::uint8_t type) {
    if (!lobby_.values.wind.windowMax) appendLine({ChatSegment{std::to_string(type) + "\r\n", ChatColor::Text, 0}});
}

void TChatForm::onAdminReply(const protocol::AdminReply& frame) {
    appendLine({ChatSegment{frame.text + "\r\n", ChatColor::Text, 0}});
}

void TChatForm::onMemberEntered(const protocol::MemberEntered& frame) {
    members_.addEntered(frame.record);
    appendLine(noticeLine(enteredNotice(frame.record.name)));
    lobby_.nameCache.put(frame.record.number, frame.record.name);
    scheduleNameCacheFlush();
    members_.resort();
    membersChanged();
}

void TChatForm::onMemberList(const protocol::MemberList& frame) {
    chatView_->clear();
    members_.clear();
    for (const protocol::MemberRecord& record : frame.members) {
        members_.addListed(record);
        lobby_.nameCache.put(record.number, record.name);
        // The last record (the member's own) decides.
        lobby_.administrator = record.name == kAdministratorName;
    }
    scheduleNameCacheFlush();
    ownNumber_ = frame.ownNumber;
    if (!frame.members.empty()) ownRecord_ = frame.members.back();
    announceStatus(protocol::kStatusWishing);
    lobby_.roomSelectForm()->hide();
    lobby_.roomSelectForm()->resetGuard();
    lobby_.reconnectForm()->hide();
    leaveFlag_ = false;
    if (lobby_.values.wind.windowMax) setWindowState(windowState() | Qt::WindowMaximized);
    show();
    raise();
    lobby_.loginForm()->hide();
    members_.sort(SortColumn::Rank);
    membersChanged();
    emit roomEntered();
}

void TChatForm::onMemberLeft(const protocol::MemberLeft& frame) {
    const MemberRow* row = members_.row(frame.member);
    if (!row) return;
    appendLine(noticeLine(leftNotice(row->name)));
    members_.remove(frame.member);
    members_.resort();
    membersChanged();
}

void TChatForm::onMemberChanged(const protocol::MemberChanged& frame) {
    members_.update(frame.record);
    if (frame.record.number == ownNumber_) ownRecord_ = frame.record;
    members_.resort();
    membersChanged();
}

void TChatForm::onStatusChanged(const protocol::StatusChanged& frame) {
    if (!members_.setStatus(frame.member, frame.status)) return;
    if (frame.member == ownNumber_) ownStatus_ = frame.status;
    membersChanged();
}

void TChatForm::onFromMember(const protocol::FromMember& frame) {
    switch (frame.message.subtype) {
        case protocol::member_subtype::kWhisper: {
            QString name = memberName(frame.sender);
            appendLine(whisperLine(formatChatTime(frame.time), name.toStdString(), frame.message.text));
            break;
        }
        case protocol::member_subtype::kNotice:
            lobby_.showMessage(QStringLiteral("情報"), qs(frame.message.text));
            break;
        default:
            break;  // challenges and files belong to the game windows
    }
}

void TChatForm::onAnnouncement(const protocol::Announcement& frame) { appendLine(noticeLine(frame.text)); }

void TChatForm::onRoomChat(const protocol::RoomChat& frame) {
    const MemberRow* row = members_.row(frame.sender);
    if (!row || row->muted) return;
    if (matchesAlertWord(frame.line, lobby_.values.chat.beepString)) lobby_.sound().beep();
    appendLine(roomChatLine(formatChatTime(frame.time), frame.line));
}

void TChatForm::onUnknownFrame(std::uint8_t, std::size_t, const std::string& message) {
    lobby_.showMessage(QStringLiteral("情報"), qs(message));
}

void TChatForm::onConnectionLost(std::int32_t) { closeHandling(); }

// --- Display ----------------------------------------------------------------------

QString TChatForm::memberName(std::int32_t number) const {
    if (const MemberRow* row = members_.row(number)) return qs(row->name);
    if (auto cached = lobby_.nameCache.name(number)) return qs(*cached);
    return QString::number(number);
}

void TChatForm::appendLine(const ChatLine& line) {
    const std::array<int, 5>& colors = lobby_.values.chat.colors;
    QTextCursor saved = chatView_->textCursor();
    QTextCursor c(chatView_->document());
    c.movePosition(QTextCursor::End);
    QTextBlockFormat block;
    c.setBlockFormat(block);
    const QFont font = chatView_->font();
    for (const ChatSegment& seg : line) {
        if (seg.leftIndent != 0) {
            // Wrapped lines of a chat line start below the text, not below the time.
            QTextBlockFormat indented;
            indented.setLeftMargin(seg.leftIndent);
            indented.setTextIndent(-seg.leftIndent);
            c.setBlockFormat(indented);
        }
        QTextCharFormat format;
        format.setFont(font);
        format.setForeground(toQColor(colors[static_cast<std::size_t>(seg.color)]));
        QString text = qs(seg.text);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        c.insertText(text, format);
    }
    if (saved.hasSelection()) chatView_->setTextCursor(saved);
    chatView_->verticalScrollBar()->setValue(chatView_->verticalScrollBar()->maximum());
}

void TChatForm::appendNotice(const QString& text) { appendLine(noticeLine(text.toStdString())); }

void TChatForm::membersChanged() {
    // The selection follows the members, not the rows.
    std::vector<std::int32_t> selected;
    for (const QModelIndex& i : memberView_->selectionModel()->selectedRows())
        selected.push_back(i.data(Qt::UserRole).toInt());
    memberModel_->reset();
    for (std::int32_t number : selected) {
        int row = members_.find(number);
        if (row < 0) continue;
        memberView_->selectionModel()->select(memberModel_->index(row, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    statusLabel_->setText(QStringLiteral("%1　入室者 %2人").arg(windowTitle()).arg(members_.size()));
}

void TChatForm::sortByColumn(int column) {
    if (column < 0 || column > 2) return;
    members_.sort(static_cast<SortColumn>(column));
    membersChanged();
}

std::int32_t TChatForm::selectedMember() const {
    QModelIndexList rows = memberView_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return 0;
    return rows.front().data(Qt::UserRole).toInt();
}

void TChatForm::setSelectedMuted(bool muted) {
    for (const QModelIndex& i : memberView_->selectionModel()->selectedRows())
        members_.setMuted(i.data(Qt::UserRole).toInt(), muted);
    memberModel_->reset();
}

void TChatForm::updateRightPanel() {
    const bool members = membersViewAction_->isChecked();
    const bool phrases = phrasesViewAction_->isChecked();
    memberView_->setVisible(members);
    phrasePane_->setVisible(phrases);
    rightPanel_->setVisible(members || phrases);
}

// --- Typing and commands --------------------------------------------------------------

void TChatForm::inputReturnPressed() {
    if (!chatEnabled_) return;
    std::string line = typedChatLine(ownRecord_.name, input_->text().toStdString());
    if (line.empty()) return;
    // The own line is not drawn here: the display shows what the server relays.
    if (auto frame = protocol::encodeTextFrame(protocol::to_server::kRoomChat, line)) sendFrame(*frame);
    input_->clear();
}

void TChatForm::phraseClicked(QTreeWidgetItem* item) {
    if (!item || !item->parent()) return;  // a heading
    input_->setText(item->text(0));
    input_->setFocus();
    input_->setCursorPosition(static_cast<int>(input_->text().size()));
}

void TChatForm::changeStatusClicked() {
    if (members_.empty()) return;
    lobby_.statusForm()->openFor(ownStatus_);
}

void TChatForm::memberDetailsClicked() {
    if (selectedMember() == 0) {
        lobby_.showMessage(QStringLiteral("情報"), QStringLiteral("入室者一覧にて入室者を選択して下さい。"));
        return;
    }
    // The profile window opens here once it exists.
}

void TChatForm::saveChat() {
    QString selectedFilter;
    QString name = QFileDialog::getSaveFileName(this, QStringLiteral("保存"), QString(),
                                                QStringLiteral("ﾃｷｽﾄﾌｧｲﾙｶﾗｰ (*.html);;ﾃｷｽﾄﾌｧｲﾙ (*.txt)"),
                                                &selectedFilter);
    if (name.isEmpty()) return;
    if (QFileInfo(name).suffix().isEmpty()) name += selectedFilter.contains(QStringLiteral("txt")) ? ".txt" : ".html";
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    if (name.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive)) {
        QString text = chatView_->toPlainText().replace('\n', QStringLiteral("\r\n"));
        file.write(QByteArray::fromStdString(sjis::fromUtf8(text.toStdString())));
    } else {
        file.write(chatView_->toHtml().toUtf8());
    }
}

void TChatForm::openChat() {
    QString name = QFileDialog::getOpenFileName(this, QStringLiteral("開く"), QString(),
                                                QStringLiteral("ﾃｷｽﾄﾌｧｲﾙｶﾗｰ (*.html);;ﾃｷｽﾄﾌｧｲﾙ (*.txt)"));
    if (name.isEmpty()) return;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 16 * 1024 * 1024) return;
    QByteArray bytes = file.readAll();
    if (name.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive))
        chatView_->setPlainText(qs(sjis::toUtf8(bytes.toStdString())));
    else
        chatView_->setHtml(QString::fromUtf8(bytes));
}

void TChatForm::printChat() {
    QPrinter printer;
    printer.setDocName(QStringLiteral("TokiDarido"));
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted) chatView_->print(&printer);
}

void TChatForm::printerSetup() {
    QPrinter printer;
    QPageSetupDialog dialog(&printer, this);
    dialog.exec();
}

void TChatForm::openHelp() {
    if (!lobby_.values.server.help.empty()) QDesktopServices::openUrl(QUrl(qs(lobby_.values.server.help)));
}

void TChatForm::writeMail() {
    std::string id = lobby_.credentials ? lobby_.credentials->id : std::string();
    QString link = QStringLiteral("mailto:%1?subject=朱鷺囲碁の件&body=ID番号「%2」の%3です")
                       .arg(qs(lobby_.values.server.mail), qs(id), qs(ownRecord_.name));
    QDesktopServices::openUrl(QUrl(link));
}

void TChatForm::showVersion() {
    const std::uint32_t v = lobby_.env().version;
    lobby_.showMessage(QStringLiteral("情報"), QStringLiteral("「翠盤」 ver%1.%2").arg(v >> 16).arg(v & 0xFFFF));
}

}  // namespace lobby
