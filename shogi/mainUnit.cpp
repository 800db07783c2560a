/*
 * TSGForm is the main window of the shogi board. It builds the board view, move list, toolbar,
 * menus, status bar and player panels around one shogi::Game (game_), which every view reads. In
 * record mode it loads, saves and prints record files and steps through moves with animation. In
 * online mode lobby text goes through the linkCommands_ dispatcher into a shogi::OnlineGame; after
 * each action handed to that model, applyOnlineEvents drains the events it queued (texts to send,
 * messages, board and panel changes). The flags queryPending_ and promotionPending_ block commands
 * while a question is open, and settings are read in the constructor and written back in the
 * destructor.
 */
#include "shogi/mainUnit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "boardui/BUnit.h"
#include "boardui/WUnit.h"
#include "boardui/chatpane.h"
#include "shared/link/hdde.h"
#include "shared/pictures/load.h"
#include "shared/settings/filestore.h"
#include "shared/text/sjis.h"
#include "shared/ui/lazyicon.h"
#include "shared/ui/picturecache.h"
#include "shared/ui/savequestion.h"
#include "shared/ui/sound.h"
#include "shogi/Msg1.h"
#include "shogi/Msg2.h"
#include "shogi/Msg3.h"
#include "shogi/RWAIT.h"
#include "shogi/engine/csa.h"
#include "shogi/engine/kif.h"
#include "shogi/printing.h"
#include "shogi/recordcheck.h"

namespace darido {

namespace {

// Files larger than 16 MiB (16,777,216 bytes) are refused by readRecord before they are opened.
constexpr qint64 kMaxRecordBytes = 16 * 1024 * 1024;
// Used as the window size when it is not maximised, and as the width the splitters divide at
// start.
const QSize kDesignSize(900, 640);

// Passes the explicit size, so the view does not need a terminating null.
QString utf(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Built once from the engine's text. Shown whenever a command is refused because a question is
// open.
const QString kBusyText = utf(shogi::kBusyMessage);

// Copies the local date and time field by field into the engine's DateTime. Game start times,
// proposed file names and the online model's calendar all use it.
shogi::DateTime now() {
    const QDateTime t = QDateTime::currentDateTime();
    shogi::DateTime d;
    d.year = t.date().year();
    d.month = t.date().month();
    d.day = t.date().day();
    d.hour = t.time().hour();
    d.minute = t.time().minute();
    d.second = t.time().second();
    return d;
}

}  // namespace

// The two lines moveListWidth measures, so the widest ordinary move line fits.
QStringList moveListSamples() { return {QStringLiteral("123 ▲同　成銀"), QStringLiteral("123 ▲２二角不成")}; }

// The widest sample's advance, plus the scroll bar extent, both frame widths and 12 px of margin.
// Example: widest 150, scroll bar 17, frame 1 gives 150 + 17 + 2 + 12 = 181.
int moveListWidth(const QListWidget& list) {
    const QFontMetrics metrics(list.font());
    int widest = 0;
    for (const QString& line : moveListSamples()) widest = std::max(widest, metrics.horizontalAdvance(line));
    const int scrollBar = list.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &list);
    return widest + scrollBar + 2 * list.frameWidth() + 12;
}

// Settings are loaded first because the font, handicap, names and diagnostic choice below all read
// them. The window ends with a new game already marked as saved.
TSGForm::TSGForm(const FormOptions& options, QWidget* parent) : QMainWindow(parent), options_(options) {
    setObjectName(QStringLiteral("SGForm"));
    setWindowTitle(QStringLiteral("朱鷺将棋"));
    // settings_ also supplies the panel places and menu marks that showWindow and the destructor
    // use.
    settings_ = settings::loadBoardSettings(options_.programFolder.toStdString(), settings::Program::Shogi);
    sounds_ = new ui::SoundPlayer(this);

    // The font of the chat settings is the window's font.
    const auto& chat = settings_.values.chat;
    // An empty font name falls back to the named Japanese font, and a size of zero or less falls
    // back to 9 pt.
    QFont font(utf(chat.fontName.empty() ? std::string("ＭＳ ゴシック") : chat.fontName));
    font.setPointSize(chat.fontSize > 0 ? chat.fontSize : 9);
    // fontStyle is a bit set: bit 0 is bold and bit 1 is italic, so 3 gives both.
    font.setBold(chat.fontStyle & 1);
    font.setItalic(chat.fontStyle & 2);
    setFont(font);

    // Record mode: the handicap and names of the settings; online the board
    // stays empty until a game arrives.
    shogi::GameSetup setup;
    // Clamped to 0 through kHandicaps - 1, so an out-of-range settings value still gives a
    // playable setup.
    setup.handicap = std::clamp(settings_.values.shougi.teaiwari, 0, shogi::kHandicaps - 1);
    setup.blackName = settings_.values.shougi.nameBlack;
    setup.whiteName = settings_.values.shougi.nameWhite;
    setup.startTime = now();
    game_.newGame(setup);
    // The fresh game becomes the saved snapshot, so closing an untouched window asks nothing.
    markSaved();

    // Central area: diagnostic column, then the board and the side pane.
    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    diagColumn_ = new QWidget(central);
    diagLayout_ = new QVBoxLayout(diagColumn_);
    diagLayout_->setContentsMargins(0, 0, 0, 0);
    diagLayout_->setSpacing(2);
    // Shows and hides the diagnostic memo and its test buttons through toggleDiagnostics.
    speedButton7_ = new QToolButton(diagColumn_);
    speedButton7_->setObjectName(QStringLiteral("SpeedButton7"));
    speedButton7_->setText(QStringLiteral("≡"));
    speedButton7_->setToolTip(QStringLiteral("診断"));
    connect(speedButton7_, &QToolButton::clicked, this, &TSGForm::toggleDiagnostics);
    diagLayout_->addWidget(speedButton7_, 0, Qt::AlignLeft);
    // The diagnostic pane is for development; a maximised window never shows
    // it, and makes it only when something is written into it.
    if (settings_.values.wind.windowMax) diagnosticsToggledAtStart_ = true;
    else createDiagnosticPane();
    row->addWidget(diagColumn_);
    auto* splitter = new QSplitter(Qt::Horizontal, central);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    splitter->setChildrenCollapsible(false);
    // The board view is given the game and the drag controller that this window also uses for
    // cancelling selections.
    board_ = new BoardView(game_, controller_, splitter);
    board_->setObjectName(QStringLiteral("board"));
    moveList_ = new QListWidget(splitter);
    moveList_->setObjectName(QStringLiteral("ListBox1"));
    // A size that reads easily, and wide enough for the longest usual line
    // ("123 ▲同　成銀", "123 ▲２二角不成") beside the scroll bar.
    QFont listFont(QStringLiteral("ＭＳ ゴシック"));
    // At least 10 pt and one point above the window font: 9 gives 10, 12 gives 13.
    listFont.setPointSize(std::max(10, font.pointSize() + 1));
    moveList_->setFont(listFont);
    // Measured after setFont, because the metrics depend on the list's font.
    moveList_->setMinimumWidth(moveListWidth(*moveList_));
    splitter->addWidget(board_);
    splitter->addWidget(moveList_);
    // On resize, extra width goes to the board while the move list keeps its width.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    // At start the board takes the design width minus the list's minimum width.
    splitter->setSizes({kDesignSize.width() - moveList_->minimumWidth(), moveList_->minimumWidth()});
    row->addWidget(splitter, 1);
    setCentralWidget(central);
    setMinimumHeight(240);

    // The overlay shown during Busy events. applyOnlineEvents centres it on the board and raises
    // it.
    panel5_ = new QLabel(QStringLiteral("通信中です"), board_);
    panel5_->setObjectName(QStringLiteral("Panel5"));
    panel5_->setAlignment(Qt::AlignCenter);
    panel5_->setAutoFillBackground(true);
    panel5_->setStyleSheet(QStringLiteral("background: #c0c0c0; border: 1px solid #808080;"));
    panel5_->resize(160, 40);
    panel5_->hide();

    // createActions must run first: createMenus adds actions from actions_, tags the kReturn
    // action and calls applyCaptions on toolBar_. The view-menu actions exist only after
    // createMenus.
    createActions();
    createMenus();
    createStatusBar();

    // msg1_ shows information, msg2_ asks yes or no, and msg3_ offers the online game's choices.
    msg1_ = new TfrmMsg1(QStringLiteral("情報"), this);
    msg2_ = new TfrmMsg2(this);
    msg3_ = new TfrmMsg3(this);
    connect(msg1_, &TfrmMsg1::sendRequested, this, &TSGForm::linkSendRequested);
    // The promotion question and the online game's questions share msg2_, and onConfirmAnswered
    // tells them apart by promotionPending_.
    connect(msg2_, &TfrmMsg2::answered, this, &TSGForm::onConfirmAnswered);
    connect(msg2_, &TfrmMsg2::closedWithoutAnswer, this, [this] {
        // Closing the promotion question puts the piece back; closing a
        // question of the online game answers it no.
        if (promotionPending_) {
            cancelPromotion();
            return;
        }
        if (online_) {
            online_->questionDismissed();
            applyOnlineEvents();
        }
    });

    // The board asks for these rules when a piece is picked up. The rules block picking while any
    // question is pending, and online also while there is no game model or the model refuses. The
    // online model is created later, and the lambda reads it at call time.
    board_->setRules([this] {
        PickRules r;
        r.blocked = queryPending_ || (options_.online && (!online_ || !online_->mayPickUp()));
        r.online = options_.online;
        return r;
    });
    connect(board_, &BoardView::moveRequested, this, &TSGForm::onMoveRequested);
    connect(board_, &BoardView::pickRefused, this, &TSGForm::onPickRefused);
    // Clicking a line jumps to that position, but not while a question is open or a step animates.
    connect(moveList_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (blockedByQuestion() || animating()) return;
        cancelSelection();
        goToLine(moveList_->row(item));
    });

    // Commands from the lobby; the diagnostic pane's test buttons hand theirs to
    // the same dispatcher, and the information window's replies go to the lobby.
    registerLinkCommands();
    connect(this, &TSGForm::linkTextReceived, this,
            [this](const QString& text) { linkCommands_.dispatch(text.toStdString()); });
    connect(this, &TSGForm::linkSendRequested, this, &TSGForm::sendToLobby);

    // Online, the panels are made at once, a preparation window without an OK button is shown, and
    // the move list and New are hidden. The chat pane and clock come from createOnlineParts.
    if (options_.online) {
        ensurePanels();
        prepare_ = new TfrmMsg1(QStringLiteral("通信確認"), this);
        prepare_->okButton()->hide();
        prepare_->showMessage(utf(shogi::kPreparationText));
        moveList_->hide();
        action(Command::kNew)->setVisible(false);
        createOnlineParts();
    }
    // The navigation buttons belong to record mode.
    for (Command c : {Command::kFirst, Command::kBack5, Command::kBack1, Command::kForward1, Command::kForward5,
                      Command::kLast})
        action(c)->setVisible(!options_.online);

    loadPictures();
    // A maximised start hides the whole diagnostic column, including its toggle button.
    if (settings_.values.wind.windowMax) {
        speedButton7_->hide();
        diagColumn_->hide();
    }
    // The first fill of the move list and status panels for the game set up above.
    syncMoveList();
    updateStatus();
}

// Writes the panel places and view-menu marks into the settings, then saves the window state.
TSGForm::~TSGForm() {
    // The panels' places as the first seat's board has them.
    if (panelsExchanged_) exchangePanelPlaces();
    // Each coordinate is written only when a place is known, so absent places keep their stored
    // values.
    auto& panels = settings_.values.shougi.panels;
    if (!bPanel_) {
        // Never made: the places they were given.
        if (panelPlaces_) {
            panels.blackLeft = panelPlaces_->first.x();
            panels.blackTop = panelPlaces_->first.y();
            panels.whiteLeft = panelPlaces_->second.x();
            panels.whiteTop = panelPlaces_->second.y();
        }
    } else if (bPanel_->hasSavedPosition()) {
        panels.blackLeft = bPanel_->savedPosition().x();
        panels.blackTop = bPanel_->savedPosition().y();
    }
    if (wPanel_ && wPanel_->hasSavedPosition()) {
        panels.whiteLeft = wPanel_->savedPosition().x();
        panels.whiteTop = wPanel_->savedPosition().y();
    }
    // This order must match the order array in applyMenuChecks, which reads these five marks back
    // by index.
    settings_.values.shougi.menuChecks = {action(Command::kCompactPanels)->isChecked(),
                                          action(Command::kRefuseWatchers)->isChecked(),
                                          action(Command::kOperationPanel)->isChecked(),
                                          action(Command::kIconCaptions)->isChecked(),
                                          action(Command::kCoordinates)->isChecked()};
    settings::saveBoardWindowState(settings_, settings::Program::Shogi);
}

// Returns nullptr for a command not registered. The callers here dereference the result, so every
// command they use must be added by createActions or createMenus first.
QAction* TSGForm::action(Command c) const {
    auto it = actions_.find(c);
    return it == actions_.end() ? nullptr : it->second;
}

// Five panels exist; any other index gives an empty string.
QString TSGForm::statusText(int panel) const { return panel >= 0 && panel < 5 ? status_[panel]->text() : QString(); }

// Creates the toolbar commands and the toolbar itself, storing each action in actions_ under its
// Command.
void TSGForm::createActions() {
    // The icon is loaded lazily, and the tooltip falls back to the label when no hint is given.
    auto add = [this](Command c, const QString& text, const QString& hint, QStyle::StandardPixmap icon,
                      auto slot) {
        auto* a = new QAction(ui::lazyStandardIcon(icon), text, this);
        a->setToolTip(hint.isEmpty() ? text : hint);
        connect(a, &QAction::triggered, this, slot);
        actions_[c] = a;
        return a;
    };
    add(Command::kLoad, QStringLiteral("読込"), QStringLiteral("棋譜ロード"), QStyle::SP_DialogOpenButton,
        [this] { commandLoad(); });
    add(Command::kSave, QStringLiteral("保存"), QStringLiteral("棋譜保存"), QStyle::SP_DialogSaveButton,
        [this] { commandSave(); });
    add(Command::kSettings, QStringLiteral("設定"), QStringLiteral("設定"), QStyle::SP_FileDialogDetailedView,
        [this] { commandSettings(); });
    // Hidden until a record is loaded or saved; afterLoadOrSave shows it.
    QAction* ret = add(Command::kReturn, QStringLiteral("復帰"), QStringLiteral("検討モード"), QStyle::SP_BrowserReload,
                       [this] { returnToFile(); });
    ret->setCheckable(true);
    ret->setVisible(false);
    // Undo and resign act only on an online game and not during a promotion question.
    // updateOnlineButtons decides when they are visible.
    add(Command::kUndo, QStringLiteral("待った"), QStringLiteral("待った"), QStyle::SP_ArrowBack, [this] {
        cancelSelection();
        if (!online_ || promotionPending_) return;
        online_->askTakeBack();
        applyOnlineEvents();
    })->setVisible(false);
    add(Command::kResign, QStringLiteral("投了"), QStringLiteral("投了"), QStyle::SP_DialogCancelButton, [this] {
        cancelSelection();
        if (!online_ || promotionPending_) return;
        online_->resign();
        applyOnlineEvents();
    })->setVisible(false);
    add(Command::kClose, QStringLiteral("終了"), QStringLiteral("終了"), QStyle::SP_DialogCloseButton, [this] { close(); });
    // First and Last check for a question here; the step commands check inside stepBackward and
    // stepForward.
    add(Command::kFirst, QStringLiteral("最初"), QString(), QStyle::SP_MediaSkipBackward, [this] {
        if (!blockedByQuestion()) toFirst();
    });
    add(Command::kBack5, QStringLiteral("5手戻る"), QString(), QStyle::SP_MediaSeekBackward, [this] { stepBackward(5); });
    add(Command::kBack1, QStringLiteral("１手戻る"), QString(), QStyle::SP_ArrowLeft, [this] { stepBackward(1); });
    add(Command::kForward1, QStringLiteral("１手進む"), QString(), QStyle::SP_ArrowRight, [this] { stepForward(1); });
    add(Command::kForward5, QStringLiteral("5手進む"), QString(), QStyle::SP_MediaSeekForward, [this] { stepForward(5); });
    add(Command::kLast, QStringLiteral("最後"), QString(), QStyle::SP_MediaSkipForward, [this] {
        if (!blockedByQuestion()) toLast();
    });
    add(Command::kNew, QStringLiteral("新規"), QString(), QStyle::SP_FileIcon, [this] { commandNew(); });
    add(Command::kPrintSetup, QStringLiteral("印刷設定"), QString(), QStyle::SP_FileDialogListView,
        [this] { commandPrintSetup(); });
    add(Command::kPrint, QStringLiteral("印刷"), QString(), QStyle::SP_FileDialogContentsView, [this] { commandPrint(); });

    // The toolbar's buttons appear in the order of this list.
    toolBar_ = new QToolBar(QStringLiteral("終局"), this);
    toolBar_->setObjectName(QStringLiteral("ToolBar1"));
    toolBar_->setIconSize(QSize(20, 20));
    for (Command c : {Command::kLoad, Command::kSave, Command::kSettings, Command::kReturn, Command::kUndo,
                      Command::kResign, Command::kClose, Command::kFirst, Command::kBack5, Command::kBack1,
                      Command::kForward1, Command::kForward5, Command::kLast})
        toolBar_->addAction(action(c));
    addToolBar(Qt::TopToolBarArea, toolBar_);
}

// The file menu's load and save items are separate actions calling the same commands as the
// toolbar.
void TSGForm::createMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    fileMenu_ = file;
    file->addAction(action(Command::kNew));
    auto* load = file->addAction(QStringLiteral("棋譜ﾛｰﾄﾞ"));
    loadMenuItem_ = load;
    connect(load, &QAction::triggered, this, [this] { commandLoad(); });
    auto* save = file->addAction(QStringLiteral("棋譜ｾｰﾌﾞ"));
    connect(save, &QAction::triggered, this, [this] { commandSave(); });
    // The menu's 復帰 starts disabled and is linked to the toolbar action through the "menuItem"
    // property, so afterLoadOrSave can enable it.
    auto* ret = file->addAction(QStringLiteral("復帰"));
    ret->setObjectName(QStringLiteral("menuReturn"));
    ret->setEnabled(false);
    connect(ret, &QAction::triggered, this, [this] { returnToFile(); });
    actions_[Command::kReturn]->setProperty("menuItem", QVariant::fromValue<QObject*>(ret));
    file->addSeparator();
    file->addAction(action(Command::kPrintSetup));
    file->addAction(action(Command::kPrint));
    file->addSeparator();
    auto* closeItem = file->addAction(QStringLiteral("閉じる"));
    connect(closeItem, &QAction::triggered, this, [this] { close(); });

    viewMenu_ = menuBar()->addMenu(QStringLiteral("表示(&E)"));
    // These five checkable actions are stored in actions_ and saved and restored as the menu
    // marks.
    const struct {
        Command c;
        const char* text;
    } items[] = {{Command::kCompactPanels, "対局者ｳｲﾝﾄﾞｳｻｲｽﾞ"},
                 {Command::kRefuseWatchers, "観戦者ﾒｯｾｰｼﾞ拒否"},
                 {Command::kOperationPanel, "操作パネル"},
                 {Command::kIconCaptions, "ｱｲｺﾝ説明"},
                 {Command::kCoordinates, "座標表示"}};
    for (const auto& it : items) {
        auto* a = viewMenu_->addAction(QString::fromUtf8(it.text));
        a->setCheckable(true);
        actions_[it.c] = a;
    }
    // Before the menu opens, the Operation panel mark is synced with the toolbar's real
    // visibility, in case it changed some other way.
    connect(viewMenu_, &QMenu::aboutToShow, this,
            [this] { action(Command::kOperationPanel)->setChecked(toolBar_->isVisible()); });
    connect(action(Command::kOperationPanel), &QAction::triggered, this, [this](bool on) {
        cancelSelection();
        toolBar_->setVisible(on);
    });
    connect(action(Command::kIconCaptions), &QAction::triggered, this, [this](bool on) {
        cancelSelection();
        applyCaptions(on);
    });
    connect(action(Command::kCoordinates), &QAction::triggered, this, [this](bool on) {
        cancelSelection();
        board_->setShowCoordinates(on);
    });
    // Panels made later read this mark in ensurePanels.
    connect(action(Command::kCompactPanels), &QAction::triggered, this, [this](bool on) {
        cancelSelection();
        // Panels not made yet take the menu's mark when they are.
        if (!bPanel_) return;
        bPanel_->setChangeFLG(on);
        wPanel_->setChangeFLG(on);
    });
    connect(action(Command::kRefuseWatchers), &QAction::triggered, this, [this](bool on) {
        cancelSelection();
        if (chat_) chat_->setRefuseSpectators(on);
    });
    // The design states until the settings file says otherwise.
    action(Command::kOperationPanel)->setChecked(true);
    action(Command::kIconCaptions)->setChecked(true);
    applyCaptions(true);
}

// The five panels hold repetition, perpetual check, move number, watchers (online) and turn text.
// Only the last stretches.
void TSGForm::createStatusBar() {
    const int widths[5] = {70, 120, 50, 90, 100};
    for (int i = 0; i < 5; ++i) {
        status_[i] = new QLabel(this);
        status_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        status_[i]->setMinimumWidth(widths[i]);
        status_[i]->setFrameShape(QFrame::Panel);
        status_[i]->setFrameShadow(QFrame::Sunken);
        statusBar()->addWidget(status_[i], i == 4 ? 1 : 0);
    }
    statusBar()->setSizeGripEnabled(true);
}

// Adds a 180 px memo and four test buttons to the diagnostic column. Buttons 1 to 3 push the
// memo's text into the same paths as the lobby: received, sent, and a canned OPEN followed by
// STARTGAME.
void TSGForm::createDiagnosticPane() {
    QWidget* column = diagColumn_;
    QVBoxLayout* layout = diagLayout_;
    memKIFU_ = new QPlainTextEdit(column);
    memKIFU_->setObjectName(QStringLiteral("memKIFU"));
    memKIFU_->setFixedWidth(180);
    layout->addWidget(memKIFU_, 1);
    const QString names[4] = {QStringLiteral("KIF"), QStringLiteral("Recv Test"), QStringLiteral("Send Test"),
                              QStringLiteral("STARTGAME")};
    for (int i = 0; i < 4; ++i) {
        testButtons_[i] = new QPushButton(names[i], column);
        layout->addWidget(testButtons_[i]);
    }
    // Lists record entries 1 through size. Each line gives the move word as eight zero-padded
    // lowercase hex digits (255 gives "000000ff"), its seconds, and its check flag.
    connect(testButtons_[0], &QPushButton::clicked, this, [this] {
        const auto& rec = game_.record();
        for (int n = 1; n <= rec.size(); ++n) {
            const auto& e = rec.at(n);
            diagnosticMemo()->appendPlainText(QStringLiteral("%1手目 %2 %3 %4")
                                          .arg(n)
                                          .arg(e.move.value(), 8, 16, QLatin1Char('0'))
                                          .arg(e.seconds)
                                          .arg(e.check ? QStringLiteral("True") : QStringLiteral("False")));
        }
    });
    connect(testButtons_[1], &QPushButton::clicked, this, [this] { emit linkTextReceived(diagnosticMemo()->toPlainText()); });
    connect(testButtons_[2], &QPushButton::clicked, this, [this] { emit linkSendRequested(diagnosticMemo()->toPlainText()); });
    connect(testButtons_[3], &QPushButton::clicked, this, [this] {
        emit linkTextReceived(QStringLiteral(
            "OPEN\r\nPL[B]FF[0]BN[先手テスト]WN[後手テスト]BR[1d]WR[20k]BO[60]WO[60]OB[5]OW[5]HA[飛車落ち]AP[660]BL[660]"
            "WL[660]TM[660]RE[1]"));
        emit linkTextReceived(QStringLiteral("STARTGAME"));
    });
}

// Creates the pane on first use, so writing a diagnostic line is enough to create it. After a
// maximised start, the new pane gets one toggleDiagnostics, which flips the memo's and buttons'
// visibility.
QPlainTextEdit* TSGForm::diagnosticMemo() {
    if (!memKIFU_) {
        createDiagnosticPane();
        if (diagnosticsToggledAtStart_) toggleDiagnostics();
    }
    return memKIFU_;
}

// The buttons follow the memo: a hidden memo becomes shown together with all four buttons, and a
// shown one is hidden.
void TSGForm::toggleDiagnostics() {
    QPlainTextEdit* memo = diagnosticMemo();
    const bool show = memo->isHidden();
    memo->setVisible(show);
    for (QPushButton* b : testButtons_) b->setVisible(show);
}

void TSGForm::appendDiagnostic(const QString& text) { diagnosticMemo()->appendPlainText(text); }

// Each stored picture path is resolved against the program folder. A path that does not resolve is
// passed on as an empty path, in the order back, moku, oki, koma01, koma02.
void TSGForm::loadPictures() {
    const std::filesystem::path folder = options_.programFolder.toStdString();
    const auto& s = settings_.values.shougi;
    auto file = [&folder](const std::string& stored) {
        const settings::ResolvedPath p = settings::resolveProgramPath(folder, stored);
        return p.status == settings::PathStatus::Ok ? p.path : std::filesystem::path();
    };
    board_->setPictures(BoardPictures::load(
        {file(s.imgBack), file(s.imgMoku), file(s.imgOki), file(s.imgKoma01), file(s.imgKoma02)},
        &ui::PictureCache::standard()));
}

// Later calls only show the window and focus the board.
void TSGForm::showWindow() {
    if (settings_.values.wind.windowMax) {
        showMaximized();
    } else {
        resize(kDesignSize);
        show();
    }
    // The menu marks, the panel places (which need the frame geometry after showing) and the
    // record named on the command line are handled on the first show only.
    if (!shown_) {
        shown_ = true;
        applyMenuChecks();
        placePanels();
        // "Open with": the record named on the command line.
        if (!options_.online && !options_.recordFile.isEmpty()) loadRecordFile(options_.recordFile);
    }
    board_->setFocus();
}

// Index 0 sets the panels' layout, 1 spectator refusal, 2 toolbar visibility, 3 captions and 4
// coordinates. Panels or chat that do not exist yet are skipped.
void TSGForm::applyMenuChecks() {
    const auto& m = settings_.values.shougi.menuChecks;
    const Command order[5] = {Command::kCompactPanels, Command::kRefuseWatchers, Command::kOperationPanel,
                              Command::kIconCaptions, Command::kCoordinates};
    for (int i = 0; i < 5; ++i) action(order[i])->setChecked(m[i]);
    toolBar_->setVisible(m[2]);
    applyCaptions(m[3]);
    board_->setShowCoordinates(m[4]);
    if (bPanel_) {
        bPanel_->setChangeFLG(m[0]);
        wPanel_->setChangeFLG(m[0]);
    }
    if (chat_) chat_->setRefuseSpectators(m[1]);
}

// With captions on, the text sits under each icon; otherwise only icons show.
void TSGForm::applyCaptions(bool on) {
    toolBar_->setToolButtonStyle(on ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
}

// Does nothing when the controller is idle. Otherwise the redraw removes the selection from the
// board.
void TSGForm::cancelSelection() {
    if (controller_.state() == DragState::kIdle) return;
    controller_.cancel();
    board_->refresh();
}

QString TSGForm::label(int seat) const { return utf(game_.seatLabel(seat)); }

// Panel 3 is left alone; it holds the watcher count, which only the online events set.
void TSGForm::updateStatus() {
    status_[0]->setText(utf(game_.repetitionText()));
    status_[1]->setText(utf(game_.perpetualText()));
    status_[2]->setText(utf(game_.moveNumberText()));
    status_[4]->setText(utf(game_.turnText()));
}

// Removes surplus rows from the end, rewrites only rows whose text changed, and appends new ones.
// The current row is currentMove clamped to the last row: 5 lines with currentMove 7 select row 4.
// An empty list gets row -1, so nothing is scrolled.
void TSGForm::syncMoveList() {
    const auto& lines = game_.moveList();
    const int n = static_cast<int>(lines.size());
    while (moveList_->count() > n) delete moveList_->takeItem(moveList_->count() - 1);
    for (int i = 0; i < n; ++i) {
        const QString text = utf(lines[i]);
        if (i < moveList_->count()) {
            if (moveList_->item(i)->text() != text) moveList_->item(i)->setText(text);
        } else {
            moveList_->addItem(text);
        }
    }
    const int row = std::min(game_.currentMove(), moveList_->count() - 1);
    moveList_->setCurrentRow(row);
    if (moveList_->currentItem()) moveList_->scrollToItem(moveList_->currentItem());
}

void TSGForm::refreshAll() {
    board_->refresh();
    syncMoveList();
    updateStatus();
}

void TSGForm::showMessage(const QString& text) { msg1_->showMessage(text); }

// Codes 0 to 3 pick one of four files given as relative paths; any other code is silent. Code 0
// comes before most warning messages in this file.
void TSGForm::playSound(int code) {
    static const char* const kFiles[4] = {"./wav/message.wav", "./wav/message2.wav", "./wav/byou.wav",
                                          "./wav/call.wav"};
    if (code >= 0 && code < 4) sounds_->play(QString::fromLatin1(kFiles[code]));
}

// Without wave output a system beep replaces the click.
void TSGForm::pieceSound() {
    // The piece click ships in the program folder beside the other sounds.
    if (ui::SoundPlayer::hasWaveOutput())
        sounds_->play(QDir(options_.programFolder).filePath(QStringLiteral("wav/koma.wav")));
    else
        sounds_->beep();
}

// --- Moves from the mouse ---

void TSGForm::onPickRefused(PickResult why) {
    if (why == PickResult::kOpponentThinking) {
        playSound(0);
        showMessage(utf(shogi::kOpponentThinkingMessage));
    }
}

// A move that may promote is held in pendingMove_ and previewed on the board, and both question
// flags block other commands until msg2_ is answered or closed.
void TSGForm::onMoveRequested(const Release& release) {
    if (release.promotion == shogi::Promotion::kAsk) {
        promotionPending_ = true;
        queryPending_ = true;
        pendingMove_ = release.move;
        board_->setPreview(release.move.from(), release.move.to(), release.move.moving());
        playSound(0);
        msg2_->ask(utf(shogi::kPromotionCaption), utf(shogi::kPromotionQuestion));
        return;
    }
    commitMove(release.move);
}

// For the promotion question the flags are cleared before committing, so the commit is not refused
// as busy. はい commits the promoted form and いいえ the move as made.
void TSGForm::onConfirmAnswered(bool yes) {
    if (!promotionPending_) {
        // The online game's question (待った, a proposal, closing).
        if (online_) {
            online_->answer(yes);
            applyOnlineEvents();
        }
        return;
    }
    promotionPending_ = false;
    queryPending_ = false;
    board_->clearPreview();
    commitMove(yes ? pendingMove_.withPromotion() : pendingMove_);
}

// Clearing the preview and redrawing shows the piece back on its origin square.
void TSGForm::cancelPromotion() {
    if (!promotionPending_) return;
    promotionPending_ = false;
    queryPending_ = false;
    board_->clearPreview();
    board_->refresh();
}

// Online the game model handles the move. In record mode, makeMove's outcome chooses the redraw,
// the end-of-game messages, or the move's sound and notices.
void TSGForm::commitMove(shogi::MoveWord move) {
    if (online_) {
        // Online the game model makes the move, sends it and says what follows.
        const std::int64_t clicked = BoardReport::now();
        const int before = game_.currentMove();
        online_->playMove(move);
        if (game_.currentMove() > before) report_.noteSent(game_.currentMove(), clicked);
        applyOnlineEvents();
        return;
    }
    const shogi::MoveOutcome out = game_.makeMove(move, 0);
    switch (out.status) {
        // The redraw puts the dragged piece back where it was.
        case shogi::MoveStatus::kRejected:
            board_->refresh();
            return;
        case shogi::MoveStatus::kKingCaptured: {
            board_->refresh();
            playSound(1);
            showMessage(utf(out.winnerText));
            // The diagnostic memo gets SCORE and GAMELAST lines in the lobby's text form, with B
            // or W chosen by seatOf(0).
            const QString seat = game_.seatOf(0) == 0 ? QStringLiteral("B") : QStringLiteral("W");
            appendDiagnostic(QStringLiteral("SCORE\r\n") + seat + QStringLiteral("\r\nWIN"));
            appendDiagnostic(QStringLiteral("GAMELAST\r\nWIN\r\nOK"));
            action(Command::kClose)->setVisible(true);
            action(Command::kUndo)->setVisible(false);
            action(Command::kResign)->setVisible(false);
            return;
        }
        case shogi::MoveStatus::kMade:
            break;
    }
    pieceSound();
    refreshAll();
    // Fourfold repetition and entering kings are checked separately, so both notices can follow
    // one move.
    if (out.fourfoldRepetition) {
        playSound(0);
        showMessage(utf(shogi::kRepetitionMessage));
    }
    if (out.enteringKings) {
        playSound(0);
        showMessage(utf(shogi::kEnteringKingsMessage));
    }
}

// --- Navigation ---

bool TSGForm::animating() const { return board_->animating(); }

// pendingSteps_ is zeroed before finishing the animation, so a step callback that still runs
// schedules no further step on the jumped-to position.
void TSGForm::toFirst() {
    cancelSelection();
    pendingSteps_ = 0;
    board_->finishAnimation();
    game_.toStart();
    refreshAll();
}

void TSGForm::toLast() {
    pendingSteps_ = 0;
    board_->finishAnimation();
    game_.toEnd();
    refreshAll();
}

void TSGForm::goToLine(int k) {
    pendingSteps_ = 0;
    board_->finishAnimation();
    game_.goTo(k);
    refreshAll();
}

// Clears the game's over mark, then starts a run of count single steps that runStep animates one
// at a time.
void TSGForm::stepBackward(int count) {
    if (blockedByQuestion() || animating()) return;
    cancelSelection();
    game_.setGameOver(false);
    pendingSteps_ = count;
    stepBackwards_ = true;
    runStep();
}

void TSGForm::stepForward(int count) {
    if (blockedByQuestion() || animating()) return;
    cancelSelection();
    pendingSteps_ = count;
    stepBackwards_ = false;
    runStep();
}

// Each call animates at most one move and stops at either end. Example: stepForward(5) at move 10
// of a 12-move record steps to 11 and 12, then finds n >= 12 and zeroes the rest.
void TSGForm::runStep() {
    if (pendingSteps_ <= 0 || animating()) return;
    const int n = game_.currentMove();
    const auto& rec = game_.record();
    if (stepBackwards_ ? n <= 0 : n >= rec.size()) {
        pendingSteps_ = 0;
        return;
    }
    --pendingSteps_;
    const int after = stepBackwards_ ? n - 1 : n + 1;
    // The move list and turn text show the target position while the piece is still moving.
    moveList_->setCurrentRow(std::min(after, moveList_->count() - 1));
    status_[4]->setText(utf(game_.turnTextAfter(after)));
    // Going back animates entry n, the move that led here. Going forward animates entry n + 1.
    const shogi::MoveWord m = rec.at(stepBackwards_ ? n : n + 1).move;
    const int side = m.side();
    QPoint from, to;
    shogi::Square hidden;
    shogi::PieceByte piece;
    if (stepBackwards_) {
        // Backward, the piece is read from its destination square, where it may stand promoted. It
        // travels to its origin, or to the hand for a drop, and the destination square is hidden
        // meanwhile.
        piece = game_.position().board().piece(m.toX(), m.toY());
        from = board_->cellPoint(m.to());
        to = m.isDrop() ? board_->standPoint(side, shogi::kindOf(m.moving())) : board_->cellPoint(m.from());
        hidden = m.to();
    } else {
        // Forward, the piece comes from the move word. For a board move its origin square is
        // hidden during the flight; a drop comes from the hand.
        piece = m.moving() & shogi::kPieceMask;
        from = m.isDrop() ? board_->standPoint(side, shogi::kindOf(m.moving())) : board_->cellPoint(m.from());
        to = board_->cellPoint(m.to());
        if (!m.isDrop()) hidden = m.from();
    }
    const bool back = stepBackwards_;
    // The model steps only after the animation ends. A failed step stops the run, and the next
    // step is queued through a zero timer so it starts after this callback returns.
    board_->animate(from, to, piece, hidden, [this, back] {
        const bool ok = back ? game_.stepBack() : game_.stepForward();
        if (!ok) pendingSteps_ = 0;
        if (ok && !back) pieceSound();
        syncMoveList();
        updateStatus();
        if (pendingSteps_ > 0) QTimer::singleShot(0, this, &TSGForm::runStep);
    });
}

// --- Record files ---

bool TSGForm::readRecord(const QString& path, shogi::KifRecord& kif) {
    QFile file(path);
    // QFile::size works on the path, so an oversized file is refused before opening.
    if (file.size() > kMaxRecordBytes) {
        showRefusal(path, QStringLiteral("ファイルが大きすぎます"));
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        showRefusal(path, QStringLiteral("ファイルを読めません"));
        return false;
    }
    const QByteArray bytes = file.readAll();
    const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const std::string name = QFileInfo(path).fileName().toStdString();
    // The encoding is detected from the file name and bytes before reading, because the KIF checks
    // below need it.
    const shogi::KifEncoding encoding = shogi::detectEncoding(name, view);
    // CSA files are read into the same record; the checks below are KIF's.
    kif = shogi::readRecordFile(name, view);
    if (shogi::looksLikeCsa(view)) return true;
    if (const auto reason = unreadableRecord(view, kif, encoding)) {
        showRefusal(path, utf(*reason));
        return false;
    }
    return true;
}

// The box is non-modal and deletes itself when closed; it shows the reason and the file name.
void TSGForm::showRefusal(const QString& path, const QString& reason) {
    // The game on the board stays as it was.
    playSound(0);
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("darido"),
                                QStringLiteral("棋譜を読み込めませんでした。\n") + reason + QStringLiteral("\n") +
                                    QFileInfo(path).fileName(),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("kifRefusedMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

// Stops any stepping and makes path the current file. A return to the file uses
// game_.returnToFile, anything else game_.load. The loaded record becomes the saved snapshot.
void TSGForm::adoptRecord(const shogi::KifRecord& kif, const QString& path, bool returning) {
    pendingSteps_ = 0;
    board_->finishAnimation();
    currentFile_ = path;
    if (returning)
        game_.returnToFile(kif);
    else
        game_.load(kif);
    markSaved();
    afterLoadOrSave();
    refreshAll();
    if (kif.error) {
        // The line the reader stopped at, as the file has it; the moves before it stay.
        const QString where = kif.error->move > 0 ? QStringLiteral("%1行目、%2手目").arg(kif.error->line).arg(kif.error->move)
                                                  : QStringLiteral("%1行目").arg(kif.error->line);
        auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("darido"),
                                    utf(kif.error->text) + QStringLiteral("\n\n（%1：%2）")
                                                               .arg(where)
                                                               .arg(utf(shogi::describe(kif.error->fault))),
                                    QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("kifErrorMessage"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
    }
}

// Used for the command-line record. Returns false while a question is open, when the path is no
// file, or when readRecord refuses it.
bool TSGForm::loadRecordFile(const QString& path) {
    if (blockedByQuestion()) return false;
    cancelSelection();
    pendingSteps_ = 0;
    board_->finishAnimation();
    // A missing file leaves the position as it was.
    if (!QFileInfo(path).isFile()) return false;
    shogi::KifRecord kif;
    if (!readRecord(path, kif)) return false;
    adoptRecord(kif, path);
    return true;
}

// Online games never count as unsaved. Offline, only a change to the record's entries counts, so
// moving through the record does not.
bool TSGForm::hasUnsavedMoves() const { return !options_.online && game_.record().entries() != savedMoves_; }

// Snapshots the record's entries for hasUnsavedMoves to compare against.
void TSGForm::markSaved() { savedMoves_ = game_.record().entries(); }

// Runs proceed at once when nothing is unsaved. Otherwise the question is asynchronous: Discard
// proceeds, Save proceeds only when commandSave wrote the file, and any other answer drops
// proceed.
void TSGForm::confirmDiscard(std::function<void()> proceed) {
    if (!hasUnsavedMoves()) {
        proceed();
        return;
    }
    ui::askToSave(this, [this, proceed = std::move(proceed)](ui::SaveAnswer answer) {
        if (answer == ui::SaveAnswer::Discard || (answer == ui::SaveAnswer::Save && commandSave())) proceed();
    });
}

// The absolute native path is handed to game_.save, which produces the bytes. The file is replaced
// atomically. On failure neither currentFile_ nor the saved snapshot changes.
bool TSGForm::saveRecordFile(const QString& path) {
    if (path.isEmpty()) return false;
    cancelSelection();
    const QString native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    const std::string bytes = game_.save(native.toStdString());
    if (settings::writeFileAtomically(path.toStdString(), bytes) != settings::WriteStatus::Ok) return false;
    currentFile_ = path;
    markSaved();
    // Online the return button stays as updateOnlineButtons set it.
    if (!options_.online) afterLoadOrSave();
    return true;
}

// Clears the branch point and shows and enables 復帰 on both the toolbar and the menu.
void TSGForm::afterLoadOrSave() {
    game_.setBranchPoint(shogi::Game::kNoBranch);
    action(Command::kReturn)->setVisible(true);
    if (auto* item = qobject_cast<QAction*>(action(Command::kReturn)->property("menuItem").value<QObject*>()))
        item->setEnabled(true);
}

// The branch point is read before toFirst. A file that still reads as a record is adopted again
// with returning set.
void TSGForm::returnToFile() {
    if (blockedByQuestion()) return;
    action(Command::kReturn)->setChecked(false);
    const int branch = game_.branchPoint();
    toFirst();
    shogi::KifRecord kif;
    // If the file no longer exists at all, the position stays at the start set by toFirst.
    if (QFileInfo(currentFile_).isFile() && readRecord(currentFile_, kif)) {
        // The file's record again, at the move before the first one played over.
        adoptRecord(kif, currentFile_, true);
    } else if (QFileInfo::exists(currentFile_) && branch > 0 && branch != shogi::Game::kNoBranch) {
        // A file that is no record any more leaves the moves on the board.
        goToLine(branch - 1);
    }
    // Cleared on every path, so a second 復帰 starts with no branch.
    game_.setBranchPoint(shogi::Game::kNoBranch);
}

// --- Commands with dialogs ---

void TSGForm::commandLoad() {
    if (blockedByQuestion()) return;
    cancelSelection();
    const QString filter = QStringLiteral(
        "すべての棋譜 (*.kif *.kifu *.csa);;将棋棋譜ﾌｧｲﾙ (*.kif);;将棋棋譜ﾌｧｲﾙ UTF-8 (*.kifu);;CSA棋譜 (*.csa);;"
        "すべてのファイル (*)");
    // A set fileChooser_ replaces the dialog; it gets a save flag, the filter and a proposed name.
    const QString path = fileChooser_ ? fileChooser_(false, filter, QString())
                                      : QFileDialog::getOpenFileName(this, QString(), QString(), filter);
    if (path.isEmpty() || !QFileInfo(path).isFile()) return;
    // The question comes only when the file can replace the game.
    auto kif = std::make_shared<shogi::KifRecord>();
    if (!readRecord(path, *kif)) return;
    confirmDiscard([this, kif, path] {
        // The question may be answered much later, so the callback checks again for an open
        // question.
        if (blockedByQuestion()) return;
        cancelSelection();
        adoptRecord(*kif, path);
    });
}

// Returns true only when a file was written, which confirmDiscard relies on before running its
// deferred action. It is refused with the busy message while any question, local or online, is
// pending.
bool TSGForm::commandSave() {
    if (queryPending()) {
        playSound(0);
        showMessage(kBusyText);
        return false;
    }
    cancelSelection();
    const QString proposed = utf(shogi::proposedFileName(now()));
    const QString filter = QStringLiteral("将棋棋譜 (*.kif)");
    QString path;
    if (fileChooser_) {
        path = fileChooser_(true, filter, proposed);
    } else {
        QFileDialog dialog(this, QString(), proposed, filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("kif"));
        // The proposed name comes from now(), and the dialog adds the kif suffix when none is
        // typed.
        dialog.selectFile(proposed);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) path = dialog.selectedFiles().first();
    }
    return !path.isEmpty() && saveRecordFile(path);
}

// Opens the non-modal settings dialog with the current handicap, names and picture paths. The
// dialog calls apply and receives its bool.
void TSGForm::commandSettings() {
    if (blockedByQuestion()) return;
    cancelSelection();
    MenteChoice current;
    const auto& s = settings_.values.shougi;
    current.handicap = game_.setup().handicap;
    current.blackName = utf(game_.setup().blackName);
    current.whiteName = utf(game_.setup().whiteName);
    current.imgMoku = utf(s.imgMoku);
    current.imgOki = utf(s.imgOki);
    current.imgBack = utf(s.imgBack);
    auto apply = [this](const MenteChoice& c) {
        // Another handicap starts a new game: unsaved moves are asked about first.
        const bool discards = c.handicap != game_.setup().handicap;
        const bool writable =
            !settings::isReadOnly(settings::sharedSettingsPath(options_.programFolder.toStdString()));
        // With an unchanged handicap, a read-only settings file (applySettings then shows its own
        // refusal) or nothing unsaved, the settings apply at once. Otherwise the dialog gets true
        // while the save question is still open.
        if (!discards || !writable || !hasUnsavedMoves()) return applySettings(c);
        confirmDiscard([this, c] { applySettings(c); });
        return true;
    };
    auto* dlg = new TfrmMente(current, options_.programFolder, apply, this);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->open();
}

// Refuses with a message and false when the shared settings file is read-only. Otherwise it stores
// the names, pictures and a valid handicap in the settings and in the "shougigame" section of the
// ini file, reloads the pictures and redraws.
bool TSGForm::applySettings(const MenteChoice& c) {
    const std::filesystem::path shared = settings::sharedSettingsPath(options_.programFolder.toStdString());
    if (settings::isReadOnly(shared)) {
        auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("darido"),
                                    QStringLiteral("「darido.ini」のファイル属性が「書込み不可」になっているため\r\n書込みができません"),
                                    QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("readOnlyMessage"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return false;
    }
    auto& s = settings_.values.shougi;
    s.nameBlack = c.blackName.toStdString();
    s.nameWhite = c.whiteName.toStdString();
    // The settings file knows the eight handicaps of the New-game window only.
    if (c.handicap < shogi::kHandicaps) s.teaiwari = c.handicap;
    s.imgMoku = c.imgMoku.toStdString();
    s.imgOki = c.imgOki.toStdString();
    s.imgBack = c.imgBack.toStdString();
    settings::IniFile ini = settings::IniFile::load(settings_.settingsPath);
    ini.writeString("shougigame", "name_Black", s.nameBlack);
    ini.writeString("shougigame", "name_White", s.nameWhite);
    ini.writeInt("shougigame", "teaiwari", s.teaiwari);
    ini.writeString("shougigame", "img_moku", s.imgMoku);
    ini.writeString("shougigame", "img_oki", s.imgOki);
    ini.writeString("shougigame", "img_back", s.imgBack);
    ini.save(settings_.settingsPath);
    loadPictures();
    // A different handicap cannot keep the moves of the old one: it starts a new game.
    shogi::GameSetup setup = game_.setup();
    setup.blackName = s.nameBlack;
    setup.whiteName = s.nameWhite;
    // Only record mode restarts; an online game keeps its handicap and only takes the new names
    // into the setup copy, which is not applied.
    if (c.handicap != setup.handicap && !options_.online) {
        setup.handicap = c.handicap;
        setup.firstMover = -1;
        setup.startTime = now();
        game_.newGame(setup);
        markSaved();
    }
    refreshAll();
    return true;
}

// Offers seat labels, names and handicap. The choice goes through the unsaved-moves question
// before startNewGame runs.
void TSGForm::commandNew() {
    if (blockedByQuestion()) return;
    cancelSelection();
    auto* dlg = new TfrmNew(label(0), label(1), utf(game_.setup().blackName), utf(game_.setup().whiteName),
                            game_.setup().handicap, this);
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    connect(dlg, &TfrmNew::chosen, this, [this](const NewGameChoice& c) { confirmDiscard([this, c] { startNewGame(c); }); });
    dlg->open();
}

// Stops stepping and any drag before replacing the game. The chosen handicap is clamped to 0
// through kOtherHandicap.
void TSGForm::startNewGame(const NewGameChoice& c) {
    pendingSteps_ = 0;
    board_->finishAnimation();
    controller_.cancel();
    shogi::GameSetup setup = game_.setup();
    setup.handicap = std::clamp(c.handicap, 0, shogi::kOtherHandicap);
    setup.firstMover = -1;
    setup.blackName = c.blackName.toStdString();
    setup.whiteName = c.whiteName.toStdString();
    setup.startTime = now();
    game_.newGame(setup);
    markSaved();
    board_->relayout();
    refreshAll();
}

// Like startNewGame, but takes a complete setup, including which way the board is turned.
void TSGForm::setUpGame(const shogi::GameSetup& setup) {
    pendingSteps_ = 0;
    board_->finishAnimation();
    controller_.cancel();
    game_.newGame(setup);
    markSaved();
    board_->setFlip(setup.flip);
    board_->relayout();
    refreshAll();
}

// printerChosen_ stays set once any choice succeeded.
void TSGForm::commandPrintSetup() {
    if (queryPending()) {
        playSound(0);
        showMessage(kBusyText);
        return;
    }
    if (printer_.choose(this)) printerChosen_ = true;
}

// The first print without a chosen printer opens the setup, and prints nothing if that is
// cancelled. A null device prints nothing.
void TSGForm::commandPrint() {
    if (queryPending()) {
        playSound(0);
        showMessage(kBusyText);
        return;
    }
    if (!printerChosen_) {
        commandPrintSetup();
        if (!printerChosen_) return;
    }
    if (QPagedPaintDevice* printer = printer_.device(windowTitle())) printTo(*printer);
}

// Prints the whole game with the setup's names and turn, and returns printRecord's result.
int TSGForm::printTo(QPagedPaintDevice& device) {
    PrintInput in;
    in.game = &game_;
    in.flip = game_.setup().flip;
    in.blackName = utf(game_.setup().blackName);
    in.whiteName = utf(game_.setup().whiteName);
    return printRecord(device, in);
}

// A null link only clears link_ and connects nothing.
void TSGForm::attachLink(boardlink::THDDEClient* link) {
    link_ = link;
    if (!link_) return;
    connect(link_, &boardlink::THDDEClient::OnRecv, this, &TSGForm::HDDEClient1Recv);
    // Queued: the lobby is not held while the window closes.
    connect(link_, &boardlink::THDDEClient::closeRequested, this, [this] { close(); }, Qt::QueuedConnection);
    // The lobby has gone: the game cannot go on, and the window closes when asked.
    connect(link_, &boardlink::THDDEClient::OnDisconnect, this, [this] {
        if (!online_) return;
        online_->lobbyLost();
        applyOnlineEvents();
    });
}

// Lobby bytes arrive in Shift JIS and are converted to UTF-8, written to the diagnostic memo
// (creating it if needed) and dispatched by their command word.
void TSGForm::HDDEClient1Recv(const QByteArray& data) {
    const std::string text = sjis::toUtf8(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
    appendDiagnostic(utf(text));
    linkCommands_.dispatch(text);
}

// lastSent_ is kept for the board report. The text is converted to Shift JIS for the lobby, and
// textSent is emitted even when no link is attached.
void TSGForm::sendToLobby(const QString& text) {
    lastSent_ = text;
    if (link_) link_->SendToLobby(QByteArray::fromStdString(sjis::fromUtf8(text.toStdString())));
    emit textSent(text);
}

// windowClosed is emitted only with an accepted close; main waits on it for delivery to the lobby.
void TSGForm::closeEvent(QCloseEvent* event) {
    if (options_.online && online_) {
        // The promotion question is open: nothing closes.
        if (promotionPending_) {
            playSound(0);
            showMessage(kBusyText);
            event->ignore();
            return;
        }
        // The game decides: at once, not at all, or after its question (the
        // window stays responsive meanwhile; はい closes it then).
        const auto decision = online_->closeRequested();
        applyOnlineEvents();
        if (decision == shogi::OnlineGame::CloseDecision::kClose) {
            event->accept();
            emit windowClosed();
        } else {
            event->ignore();
        }
        return;
    }
    // Record mode, and an online window after ServerClosed, refuse to close while the promotion
    // question is open.
    if (queryPending_) {
        playSound(0);
        showMessage(kBusyText);
        event->ignore();
        return;
    }
    // 終了, 閉じる and the close box: unsaved moves are asked about first.
    if (!closeConfirmed_ && hasUnsavedMoves()) {
        event->ignore();
        confirmDiscard([this] {
            // The flag lets the second close() pass the unsaved check once the user has answered.
            closeConfirmed_ = true;
            close();
        });
        return;
    }
    event->accept();
    emit windowClosed();
}

// --- Online mode ---

bool TSGForm::queryPending() const { return queryPending_ || (online_ && online_->queryPending()); }

// Creates the online model, chat pane, disconnect window and clock. It runs once, from the
// constructor, in online mode.
void TSGForm::createOnlineParts() {
    // An injected time source wins; otherwise a steady source owned by this window is used.
    const shogi::TimeSource* time = options_.timeSource;
    if (!time) {
        steadyTime_ = std::make_unique<shogi::SteadyTimeSource>();
        time = steadyTime_.get();
    }
    online_ = std::make_unique<shogi::OnlineGame>(game_, *time);
    online_->setCalendar([] { return now(); });

    // The chat pane takes the move list's place beside the board.
    auto* splitter = qobject_cast<QSplitter*>(board_->parentWidget());
    chat_ = new boardui::BoardChatPane(boardui::SpectatorRule::AnyMark, splitter);
    chat_->setObjectName(QStringLiteral("Panel2"));
    chat_->applySettings(settings_.values.chat);
    chat_->loadPhrases(settings_.phraseText);
    if (splitter) {
        splitter->addWidget(chat_);
        splitter->setStretchFactor(splitter->indexOf(chat_), 0);
        // The hidden move list gets zero width, the chat its fixed width, and the board the rest
        // of the design width.
        splitter->setSizes({kDesignSize.width() - boardui::BoardChatPane::kWidth, 0, boardui::BoardChatPane::kWidth});
    }
    connect(chat_, &boardui::BoardChatPane::sendRequested, this, [this](const QString& command) {
        sendToLobby(command);
        // The diagnostic pane shows the chat line sent last.
        diagnosticMemo()->setPlainText(command);
    });

    netWait_ = new TNetWaitForm(this);
    connect(netWait_, &TNetWaitForm::claimed, this, [this] {
        online_->claimWin();
        applyOnlineEvents();
    });
    // The information window's OK is reported to the model only online.
    connect(msg1_, &TfrmMsg1::okPressed, this, [this] {
        online_->messageOk();
        applyOnlineEvents();
    });
    connect(msg3_, &TfrmMsg3::chosen, this, [this](int choice) {
        online_->choose(static_cast<shogi::Choice>(choice));
        applyOnlineEvents();
    });

    // Ticks every 1000 ms; each tick lets the model advance its clocks and then applies its
    // events.
    clockTimer_ = new QTimer(this);
    clockTimer_->setObjectName(QStringLiteral("Timer1"));
    clockTimer_->setInterval(1000);
    connect(clockTimer_, &QTimer::timeout, this, &TSGForm::clockTick);
    clockTimer_->start();
    status_[3]->setText(QString());
}

// Registers the same handler for fifteen lobby words. The model receives the whole command text.
void TSGForm::registerLinkCommands() {
    // Every word of the lobby goes to the game model; what it asks for follows.
    for (const char* word : {"OPEN", "STARTGAME", "START", "GUEST", "RECONNECT", "ERR", "ERR2", "RTGAME", "LOOK",
                             "MOVE", "TOI", "SCORE", "CHAT", "CHATSYS", "ENDIGOGAME"}) {
        linkCommands_.on(word, [this](const boardlink::BoardCommand& command) {
            if (!online_) {
                // Without a game model (record mode) only the server's end matters.
                if (command.word == "ENDIGOGAME") close();
                return;
            }
            const int before = game_.currentMove();
            online_->receive(command.text);
            // A MOVE that advanced the move number is a received move, and the report stores when
            // it arrived.
            if (command.word == "MOVE" && game_.currentMove() > before)
                report_.noteReceived(game_.currentMove(), BoardReport::now());
            applyOnlineEvents();
        });
    }
}

// Does nothing without an online model.
void TSGForm::clockTick() {
    if (!online_) return;
    online_->tick();
    applyOnlineEvents();
}

// Drains every queued event. Board and panel redraws are collected and done once after the loop,
// however many events asked for them.
void TSGForm::applyOnlineEvents() {
    if (!online_) return;
    bool board = false;
    bool panels = false;
    for (const shogi::OnlineEvent& e : online_->takeEvents()) {
        using K = shogi::OnlineEventKind;
        // The clock's seconds and sounds change nothing the report shows.
        if (e.kind != K::PanelsChanged && e.kind != K::Sound) reportDirty_ = true;
        switch (e.kind) {
            case K::Send:
                // A set flag also copies the sent text to the diagnostic memo.
                sendToLobby(utf(e.text));
                if (e.flag) appendDiagnostic(utf(e.text));
                break;
            case K::Sound:
                playSound(e.code);
                break;
            case K::PieceSound:
                pieceSound();
                break;
            case K::Message:
                msg1_->showMessage(utf(e.text));
                break;
            case K::HideMessage:
                msg1_->hide();
                break;
            case K::Ask:
                // The game's question takes the confirmation window: a pending
                // promotion question puts its piece back.
                cancelPromotion();
                cancelSelection();
                msg2_->ask(QStringLiteral("確認"), utf(e.text));
                break;
            case K::HideQuestion:
                // A promotion question still showing is left open.
                if (!promotionPending_) msg2_->hide();
                break;
            case K::ChoiceChanged:
                syncChoiceWindow();
                break;
            case K::ChatClear:
                chat_->clearLog();
                break;
            case K::ChatSystem:
                chat_->addSystemText(utf(e.text));
                break;
            case K::ChatLine:
                chat_->addChatLine(utf(e.chat.time), utf(e.chat.name), utf(e.chat.text), e.chat.spectator);
                break;
            case K::Busy:
                if (e.flag) panel5_->setText(utf(e.text));
                // Centred on the board: a 640×480 board and a 160×40 panel give (240, 220). A
                // cleared flag hides the overlay and keeps its text.
                panel5_->move((board_->width() - panel5_->width()) / 2, (board_->height() - panel5_->height()) / 2);
                panel5_->setVisible(e.flag);
                if (e.flag) panel5_->raise();
                if (e.flag) cancelSelection();
                break;
            case K::GameLoaded:
                onlineGameLoaded();
                // A new game changes both the board and the panels.
                board = panels = true;
                break;
            case K::BoardChanged:
                board = true;
                break;
            case K::PanelsChanged:
                panels = true;
                break;
            case K::ButtonsChanged:
                updateOnlineButtons();
                break;
            case K::WatchersChanged:
                status_[3]->setText(utf(e.text));
                break;
            case K::PreparationHidden:
                if (prepare_) prepare_->hide();
                break;
            case K::DisconnectWindow:
                if (e.flag)
                    netWait_->showText(utf(e.text));
                else
                    netWait_->hide();
                break;
            case K::WindowBlocked:
                // While blocked, the toolbar and the file menu are disabled and any selection is
                // dropped.
                toolBar_->setEnabled(!e.flag);
                fileMenu_->setEnabled(!e.flag);
                if (e.flag) cancelSelection();
                break;
            case K::CloseWindow:
                close();
                break;
            case K::ServerClosed:
                // The window closes now as in record mode.
                options_.online = false;
                close();
                break;
        }
    }
    if (board) {
        // A move received or taken back ends any selection on the old position.
        if (controller_.state() != DragState::kIdle && !online_->mayPickUp()) controller_.cancel();
        refreshAll();
    }
    if (panels) refreshPanels();
    // The report and autoplay run queued, after the current handling returns.
    if ((reportDirty_ && report_.reporting()) || report_.autoplaying())
        QMetaObject::invokeMethod(this, &TSGForm::afterOnlineChange, Qt::QueuedConnection);
}

// Marked dirty so the first afterOnlineChange writes the report.
void TSGForm::setBoardReport(BoardReport report) {
    report_ = std::move(report);
    reportDirty_ = true;
}

// Writes the report from a snapshot of game, model, board turn and last sent text. It queues one
// autoplay move when the model lets this side pick up, side 0 is to move, no promotion question is
// open and none is already queued.
void TSGForm::afterOnlineChange() {
    if (!online_) return;
    if (reportDirty_ && report_.reporting()) {
        BoardReportState s;
        s.game = &game_;
        s.online = online_.get();
        s.turned = board_->flipped();
        s.lastSent = lastSent_.toStdString();
        report_.write(boardReportLines(s));
    }
    reportDirty_ = false;
    if (report_.autoplaying() && !autoplayQueued_ && online_->mayPickUp() && game_.sideToMove() == 0 &&
        !promotionPending_) {
        autoplayQueued_ = true;
        QMetaObject::invokeMethod(this, &TSGForm::autoplayNext, Qt::QueuedConnection);
    }
}

// Checks again, since the position or model may have changed between queueing and running.
void TSGForm::autoplayNext() {
    autoplayQueued_ = false;
    if (!online_ || !online_->mayPickUp() || game_.sideToMove() != 0 || promotionPending_) return;
    // A gated entry comes back with the next LOOK.
    QString entry;
    // Gets the entry for this move number, given whether anyone is watching.
    if (!report_.takeAutoplayMove(game_.currentMove(), online_->watcherCount() > 0, entry)) return;
    // "resign" in any letter case triggers the resign command.
    if (entry.compare(QStringLiteral("resign"), Qt::CaseInsensitive) == 0) {
        action(Command::kResign)->trigger();
        return;
    }
    shogi::MoveWord move;
    // An entry that does not parse as a USI move for this position is dropped without a move.
    if (!moveFromUsi(game_, entry.toStdString(), move)) return;
    cancelSelection();
    commitMove(move);
}

// Cancels any drag and animation, then turns the board and sets the title from the model. The
// loaded game becomes the saved snapshot.
void TSGForm::onlineGameLoaded() {
    controller_.cancel();
    board_->finishAnimation();
    board_->setFlip(online_->flip());
    board_->relayout();
    if (!online_->caption().empty()) setWindowTitle(utf(online_->caption()));
    chat_->setWatching(online_->watching());
    // The second seat's board has the panels the other way round, once.
    if (online_->flip() && !panelsExchanged_) {
        exchangePanelPlaces();
        panelsExchanged_ = true;
    }
    markSaved();
}

// Creates the panels if needed. Empty texts leave the previous lines, while the periods line's
// visibility and the to-move mark are set each time.
void TSGForm::refreshPanels() {
    boardui::PlayerPanel* panels[2] = {blackPanel(), whitePanel()};
    for (int seat = 0; seat < 2; ++seat) {
        const shogi::PanelTexts t = online_->panel(seat);
        boardui::PlayerPanel* p = panels[seat];
        if (!t.nameLine.empty()) {
            p->setNameLine(utf(t.nameLine));
            p->setCompactNameLine(utf(t.nameLine));
        }
        if (!t.time.empty()) p->setInfoLine(0, utf(t.time));
        if (!t.periods.empty()) p->setInfoLine(1, utf(t.periods));
        p->setInfoVisible(1, t.periodsShown);
        if (!t.summary.empty()) p->setSummary(utf(t.summary));
        p->setToMove(t.toMove);
    }
}

// The file menu's load item follows the toolbar's load button.
void TSGForm::updateOnlineButtons() {
    const shogi::OnlineButtons& b = online_->buttons();
    action(Command::kLoad)->setVisible(b.load);
    loadMenuItem_->setVisible(b.load);
    action(Command::kSettings)->setVisible(b.settings);
    action(Command::kReturn)->setVisible(b.restore);
    action(Command::kUndo)->setVisible(b.takeBack);
    action(Command::kResign)->setVisible(b.resign);
    action(Command::kClose)->setVisible(b.quit);
    action(Command::kRefuseWatchers)->setVisible(b.refuseWatchers);
}

// The sound and the question come only when the window goes from hidden to shown, while the
// buttons are updated on every change. Hiding resets all three buttons to enabled, with focus 0.
void TSGForm::syncChoiceWindow() {
    const shogi::ChoiceWindow& c = online_->choice();
    if (!c.shown) {
        choiceShown_ = false;
        msg3_->hide();
        msg3_->setButtons({true, true, true}, 0);
        return;
    }
    if (!choiceShown_) {
        choiceShown_ = true;
        playSound(0);
        msg3_->ask(utf(c.caption), utf(c.text));
    }
    msg3_->setButtons(c.enabled, c.focus);
}

// Works out both panels' places and applies them to existing panels, showing them online. Before
// the panels exist the places wait in panelPlaces_ for ensurePanels.
void TSGForm::placePanels() {
    // Saved places, else beside the window's right edge; always on the screen.
    const auto& saved = settings_.values.shougi.panels;
    const QRect g = frameGeometry();
    // Panels not made yet have the size of the layout the menu marks.
    const QSize unmade = action(Command::kCompactPanels)->isChecked() ? boardui::PlayerPanel::kCompactSize
                                                                      : boardui::PlayerPanel::kFullSize;
    const QSize bSize = bPanel_ ? bPanel_->size() : unmade;
    const QSize wSize = wPanel_ ? wPanel_->size() : unmade;
    // Defaults sit 23 px below the frame's top, with both x values counted in black-panel widths.
    // Example: frame left 100, width 900 and panel width 200 give black x 600 and white x 800.
    const QPoint bDefault(g.left() + g.width() - 2 * bSize.width(), g.top() + 23);
    const QPoint wDefault(g.left() + g.width() - bSize.width(), g.top() + 23);
    // Without a screen, 1920×1080 is assumed for keeping the panels visible.
    QSize screen(1920, 1080);
    if (QScreen* sc = this->screen()) screen = sc->size();
    const QPoint b = boardui::keepOnScreen(
        QPoint(saved.blackLeft.value_or(bDefault.x()), saved.blackTop.value_or(bDefault.y())), bSize, screen);
    const QPoint w = boardui::keepOnScreen(
        QPoint(saved.whiteLeft.value_or(wDefault.x()), saved.whiteTop.value_or(wDefault.y())), wSize, screen);
    if (!bPanel_) {
        panelPlaces_.emplace(b, w);
        return;
    }
    bPanel_->placeAt(b);
    wPanel_->placeAt(w);
    if (options_.online) {
        bPanel_->show();
        wPanel_->show();
    }
}

// Creates both panels together, so one existing panel means the other exists as well. Their
// keyboard focus returns to this window.
void TSGForm::ensurePanels() {
    if (bPanel_) return;
    bPanel_ = new boardui::TFormBPanel(boardui::BoardGame::Shogi, options_.programFolder, this);
    wPanel_ = new boardui::TFormWPanel(boardui::BoardGame::Shogi, options_.programFolder, this);
    for (boardui::PlayerPanel* p : {static_cast<boardui::PlayerPanel*>(bPanel_), static_cast<boardui::PlayerPanel*>(wPanel_)})
        p->setFocusTarget(this);
    // The layout the menu marks (unmarked is the layout they start with) and
    // the places placePanels gave them meanwhile.
    const bool compact = action(Command::kCompactPanels)->isChecked();
    bPanel_->setChangeFLG(compact);
    wPanel_->setChangeFLG(compact);
    if (panelPlaces_) {
        bPanel_->placeAt(panelPlaces_->first);
        wPanel_->placeAt(panelPlaces_->second);
        panelPlaces_.reset();
    }
}

boardui::TFormBPanel* TSGForm::blackPanel() {
    ensurePanels();
    return bPanel_;
}

boardui::TFormWPanel* TSGForm::whitePanel() {
    ensurePanels();
    return wPanel_;
}

// Swaps the two panels' saved places, but only when both have one; otherwise nothing moves.
void TSGForm::exchangePanelPlaces() {
    boardui::PlayerPanel* black = blackPanel();
    boardui::PlayerPanel* white = whitePanel();
    const QPoint b = black->savedPosition();
    const QPoint w = white->savedPosition();
    if (!black->hasSavedPosition() || !white->hasSavedPosition()) return;
    black->placeAt(w);
    white->placeAt(b);
}

}  // namespace darido
