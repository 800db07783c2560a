/*
 * Runs the Go board's main window in two modes, chosen by whether the start options carry a topic.
 * Record mode loads, navigates, edits and saves a record, while online mode hands every link
 * command, click, answer and timer tick to go::OnlineGame and carries out the events it returns.
 * Link bytes arrive from the link client, are turned into UTF-8 and dispatched by their first
 * word; outgoing text is converted back before sending. Every online model call is followed by
 * applyOnlineEvents, which drains the events and queues afterOnlineChange to write the board
 * report and drive autoplay. Dialogs and the debug memo are created on first use.
 */
#include "go/Unit1.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMoveEvent>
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
#include <ctime>

#include "boardui/BUnit.h"
#include "boardui/WUnit.h"
#include "boardui/chatpane.h"
#include "go/GoNewUnit.h"
#include "go/engine/headers.h"
#include "go/engine/recordfile.h"
#include "go/goprint.h"
#include "go/menteUnit2.h"
#include "go/messageUnit3.h"
#include "go/recordcheck.h"
#include "shared/link/hdde.h"
#include "shared/text/sjis.h"
#include "shared/ui/lazyicon.h"
#include "shared/ui/picturecache.h"
#include "shared/ui/savequestion.h"
#include "shared/ui/sound.h"

namespace goui {
namespace {

// One toolbar command: its enum value, object name, caption, tooltip (empty means none) and
// standard icon.
struct CommandInfo {
    Command command;
    const char* name;     // object name
    const char* caption;
    const char* hint;
    QStyle::StandardPixmap icon;
};

// Toolbar order. createActions puts a separator before First and files each action under its enum
// value in actions_.
constexpr CommandInfo kCommands[] = {
    {Command::Load, "loadButton", "読込", "棋譜ロード", QStyle::SP_DialogOpenButton},
    {Command::Save, "saveButton", "保存", "棋譜保存", QStyle::SP_DialogSaveButton},
    {Command::Settings, "settingsButton", "設定", "設定", QStyle::SP_FileDialogDetailedView},
    {Command::Restore, "restoreButton", "復帰", "復帰", QStyle::SP_BrowserReload},
    {Command::Draw, "drawButton", "引分け", "引き分け", QStyle::SP_DialogHelpButton},
    {Command::Undo, "undoButton", "待った", "待った", QStyle::SP_ArrowBack},
    {Command::Pass, "passButton", "パス", "パス", QStyle::SP_MediaSkipForward},
    {Command::Resign, "resignButton", "投了", "投了", QStyle::SP_DialogCancelButton},
    {Command::Dame, "dameButton", "ﾀﾞﾒ入れ", "", QStyle::SP_DialogApplyButton},
    {Command::EndStep, "endStepButton", "終局", "死石除去ﾓｰﾄﾞ", QStyle::SP_MediaStop},
    {Command::Count, "countButton", "計算", "地計算", QStyle::SP_FileDialogInfoView},
    {Command::LeaveEnd, "leaveEndButton", "終局前に戻る", "", QStyle::SP_DialogResetButton},
    {Command::Quit, "quitButton", "終了", "終了", QStyle::SP_DialogCloseButton},
    {Command::First, "firstButton", "最初", "", QStyle::SP_MediaSkipBackward},
    {Command::Back5, "back5Button", "5手戻る", "", QStyle::SP_MediaSeekBackward},
    {Command::Back1, "back1Button", "１手戻る", "", QStyle::SP_ArrowLeft},
    {Command::Forward1, "forward1Button", "１手進む", "", QStyle::SP_ArrowRight},
    {Command::Forward5, "forward5Button", "5手進む", "", QStyle::SP_MediaSeekForward},
    {Command::Last, "lastButton", "最後", "", QStyle::SP_MediaSkipForward},
};

// Indexed by ViewItem, and each index also selects the stored check in menuChecks.
constexpr const char* kViewItems[6] = {"対局者ｳｲﾝﾄﾞｳｻｲｽﾞ", "観戦者ﾒｯｾｰｼﾞ拒否", "棋譜番号表示",
                                       "操作パネル",       "ｱｲｺﾝ説明",         "座標表示"};
enum ViewItem { kCompactPanels = 0, kNoWatcherChat = 1, kMoveNumbers = 2, kToolbarShown = 3, kCaptions = 4,
                kCoordinates = 5 };

// Reads the std::string as UTF-8 text.
QString q(const std::string& s) { return QString::fromStdString(s); }

// The commands of an online game; each goes to the online game as received.
constexpr const char* kOnlineWords[] = {"OPEN",  "START", "GUEST",  "STARTGAME", "MOVE",      "MOVE2",
                                        "LOOK",  "TOI",   "SCORE",  "ERR",       "ERR2",      "RTGAME",
                                        "RECONNECT", "CHAT", "CHATSYS", "ENDIGOGAME", "ONEGAISHIMASU"};

}  // namespace

TForm1::TForm1(StartOptions options, QWidget* parent) : QMainWindow(parent), options_(std::move(options)) {
    setObjectName("TForm1");
    // No topic means record mode. A topic means the lobby started the window for an online game.
    recordMode_ = options_.topic.isEmpty();
    if (!recordMode_) {
        // Started by the lobby: a notice until the game starts.
        preparation_ = new TmessForm("通信確認", "囲碁対局準備中です\r\n\r\n（このウインドウが消えたら対局開始です）", this);
        preparation_->setObjectName("preparationWindow");
        preparation_->setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                                     Qt::WindowTitleHint);
        preparation_->okButton()->hide();
        preparation_->adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            preparation_->move(screen->geometry().center() - preparation_->rect().center());
        preparation_->show();
    }
    // Loaded before any widget is built, since the font, pictures, board size and view checks
    // below all come from it.
    settings_ = settings::loadBoardSettings(options_.programFolder, settings::Program::Go);
    const settings::ProgramSettings& v = settings_.values;

    // The chat font is the font of the window as well.
    QFont font(q(v.chat.fontName), v.chat.fontSize > 0 ? v.chat.fontSize : 9);
    font.setBold(v.chat.fontStyle & 1);
    font.setItalic(v.chat.fontStyle & 2);
    setFont(font);

    sounds_ = new ui::SoundPlayer(this);
    // The game is told whether it is online before the pictures and the grid are built on it.
    game_.setOnline(!recordMode_);
    pictures_ = BoardPictures::load(options_.programFolder, v.igo.imgMoku, v.igo.imgBack, &ui::PictureCache::standard());

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName("Splitter1");
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(4);
    area_ = new BoardArea(splitter_);
    area_->setMinimumSize(60, 60);
    area_->setBackground(pictures_.background);
    grid_ = new BoardGrid(game_, pictures_, area_);
    // Lives inside the board area and is centred by layoutBoard and showBusy. It stays hidden
    // until a Busy event.
    busyPanel_ = new QLabel("通信中です", area_);
    busyPanel_->setObjectName("Panel5");
    busyPanel_->setAlignment(Qt::AlignCenter);
    busyPanel_->setStyleSheet("background:#f0f0f0;border:1px solid #808080;padding:8px;");
    busyPanel_->hide();

    sidePane_ = new QWidget(splitter_);
    // Caps the side pane, so widening the window widens the board side of the splitter.
    sidePane_->setMaximumWidth(285);
    auto* sideLayout = new QVBoxLayout(sidePane_);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    kbox_ = new QListWidget(sidePane_);
    kbox_->setObjectName("KBox");
    QFont listFont("ＭＳ ゴシック");
    listFont.setStyleHint(QFont::Monospace);
    // The move list uses a monospace font one point larger than the window font.
    listFont.setPointSize(font.pointSize() + 1);
    kbox_->setFont(listFont);
    sideLayout->addWidget(kbox_);
    // The debug memo below the list is made when first shown (debugMemo()).
    if (!recordMode_) {
        // Online the side pane holds the chat and the canned phrases.
        chat_ = new boardui::BoardChatPane(boardui::SpectatorRule::GuestWord, sidePane_);
        chat_->applySettings(v.chat);
        chat_->loadPhrases(settings_.phraseText);
        sideLayout->addWidget(chat_);
        connect(chat_, &boardui::BoardChatPane::sendRequested, this, &TForm1::sendToLobby);
    }
    splitter_->addWidget(area_);
    splitter_->addWidget(sidePane_);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    // The side pane starts at 150 pixels in record mode and at the chat pane's width online.
    splitter_->setSizes({640, recordMode_ ? 150 : boardui::BoardChatPane::kWidth});
    setCentralWidget(splitter_);

    // Online the player panels are built at once. In record mode blackPanel() and whitePanel()
    // build them on first use.
    if (!recordMode_) makePanels();

    // The actions, menus and status panels must exist before applyViewItems, refreshCommands and
    // refreshStatus at the end of the constructor use them.
    createActions();
    createMenus();
    createStatusBar();
    createDebugControls();

    // Built at once, since the online answer and claim handlers and closeQuestions use them
    // directly.
    form4_ = new TForm4(this);
    form5_ = new TForm5(this);
    // The settings dialog (settingsDialog()) and the new game dialog
    // (newGameDialog()), made when first asked for, discard the game on the
    // board: unsaved moves are asked about first.

    connect(grid_, &BoardGrid::cellClicked, this, &TForm1::boardClick);
    connect(area_, &BoardArea::resized, this, &TForm1::layoutBoard);
    // Only a change in record mode during play moves the game. updatingList_ keeps the row setting
    // done by refreshMoveList from jumping the game.
    connect(kbox_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (updatingList_ || row < 0 || !recordMode_ || game_.endPhase() != go::EndPhase::Play) return;
        game_.goTo(row);
        boardChanged();
    });

    if (recordMode_) {
        // Record mode: the move list in the side pane; the first show loads the header.
        // The server has closed the game: the program ends.
        linkCommands_.on("ENDIGOGAME", [this](const boardlink::BoardCommand&) { close(); });
        // The board starts at the stored size; the record header itself is loaded at the first
        // show.
        game_.initialiseBoard(v.igo.goban);
        game_.setLocalSide(go::LocalSide::None);
    } else {
        // Started by the lobby: the game arrives over the link, and the online
        // game decides everything about it.
        kbox_->hide();
        // A time source passed in the start options replaces the window's steady clock.
        online_ = std::make_unique<go::OnlineGame>(game_, options_.timeSource ? *options_.timeSource : steadyTime_);
        for (const char* word : kOnlineWords)
            linkCommands_.on(word, [this](const boardlink::BoardCommand& c) {
                const int before = game_.moves().lastIndex();
                online_->receive(c.text);
                applyOnlineEvents();
                if (c.word == "MOVE" && game_.moves().lastIndex() > before)
                    report_.noteReceived(game_.moves().lastIndex(), BoardReport::now());
            });
        // The question window's yes or no goes to the online game, followed by its events.
        connect(form4_, &TForm4::answered, this, [this](bool yes) {
            online_->answer(yes);
            applyOnlineEvents();
        });
        connect(form5_, &TForm5::claimed, this, [this] {
            online_->claimWin();
            applyOnlineEvents();
        });
        // Ticks the online game every 500 ms for as long as the window runs; closeEvent stops it.
        timer1_ = new QTimer(this);
        timer1_->setObjectName("Timer1");
        timer1_->setInterval(500);
        connect(timer1_, &QTimer::timeout, this, &TForm1::Timer1Timer);
        timer1_->start();
    }
    applyViewItems();
    refreshCommands();
    refreshStatus();
    setMinimumSize(340, 205);
    resize(795, 545);
    // A stored maximised state is applied last, after the initial size is set.
    if (v.wind.windowMax) setWindowState(windowState() | Qt::WindowMaximized);
}

// Made when first shown, below the move list, with the last block read.
QPlainTextEdit* TForm1::debugMemo() {
    // Inserted at index 1 of the side layout, right below the move list, hidden, and filled with
    // the last replayed block. Later blocks reach it through debugStep.
    if (debugMemo_ == nullptr) {
        debugMemo_ = new QPlainTextEdit(sidePane_);
        debugMemo_->setObjectName("debugMemo");
        debugMemo_->setReadOnly(true);
        debugMemo_->hide();
        debugMemo_->setPlainText(lastDebugBlock_);
        static_cast<QBoxLayout*>(sidePane_->layout())->insertWidget(1, debugMemo_);
    }
    return debugMemo_;
}

// Made when first asked for, as the settings dialog below.
TForm3* TForm1::newGameDialog() {
    // The dialog is kept and reused. The choices are copied when it is accepted, so the new game
    // uses them even if confirmDiscard waits for the save question first.
    if (form3_ == nullptr) {
        form3_ = new TForm3(this);
        connect(form3_, &QDialog::accepted, this, [this] {
            confirmDiscard([this, lines = form3_->lines(), handicap = form3_->handicap(), black = form3_->blackName(),
                            white = form3_->whiteName()] { startNewGame(lines, handicap, black, white); });
        });
    }
    return form3_;
}

// Made when first asked for: the window starts without it.
TForm2* TForm1::settingsDialog() {
    // The chosen settings are copied at acceptance, so a deferred applySettings still gets them.
    if (form2_ == nullptr) {
        form2_ = new TForm2(this);
        connect(form2_, &QDialog::accepted, this, [this] {
            confirmDiscard([this, chosen = form2_->chosen()] { applySettings(chosen); });
        });
    }
    return form2_;
}

// Does nothing more if closeEvent already wrote the exit state, since writeExitState runs only
// once.
TForm1::~TForm1() {
    writeExitState();
    messages_.closeAll();
}

void TForm1::createActions() {
    toolBar_ = addToolBar("ToolBar1");
    toolBar_->setObjectName("ToolBar1");
    toolBar_->setMovable(true);
    toolBar_->setIconSize(QSize(22, 22));
    // Every command becomes an action with its caption, and the tooltip is set only when the hint
    // is not empty. Each tool button gets the action's name plus "Widget" and a minimum width of
    // 39.
    for (const CommandInfo& info : kCommands) {
        auto* a = new QAction(ui::lazyStandardIcon(info.icon), info.caption, this);
        a->setObjectName(info.name);
        if (*info.hint) a->setToolTip(info.hint);
        actions_[static_cast<int>(info.command)] = a;
        if (info.command == Command::First) toolBar_->addSeparator();
        toolBar_->addAction(a);
        if (auto* b = qobject_cast<QToolButton*>(toolBar_->widgetForAction(a))) {
            b->setObjectName(QString(info.name) + "Widget");
            b->setMinimumWidth(39);
        }
    }
    // Connects a command's triggered signal to a slot on this window.
    auto on = [this](Command c, auto slot) { connect(commandAction(c), &QAction::triggered, this, slot); };
    on(Command::Load, [this] { loadCommand(); });
    on(Command::Save, [this] { saveCommand(); });
    on(Command::Settings, [this] {
        TForm2* dialog = settingsDialog();
        // The settings dialog is filled from the current game settings each time it opens.
        dialog->prepare(settings_.values.igo, options_.programFolder);
        dialog->exec();
    });
    on(Command::Restore, [this] { restoreCommand(); });
    on(Command::Pass, [this] { passCommand(); });
    on(Command::Dame, [this] { dameCommand(); });
    on(Command::EndStep, [this] { endStepCommand(); });
    on(Command::Count, [this] { countCommand(); });
    on(Command::LeaveEnd, [this] { leaveEndCommand(); });
    on(Command::Draw, [this] { drawCommand(); });
    on(Command::Undo, [this] { takeBackCommand(); });
    on(Command::Resign, [this] { resignCommand(); });
    on(Command::Quit, [this] { close(); });
    // The six move-list commands share navigate, which tells them apart by their enum value.
    for (Command c : {Command::First, Command::Back5, Command::Back1, Command::Forward1, Command::Forward5,
                      Command::Last})
        on(c, [this, c] { navigate(c); });
}

void TForm1::createMenus() {
    QMenu* file = menuBar()->addMenu("ファイル(&F)");
    // The new-game dialog opens preset to the board's current line count and handicap.
    newGameItem_ = file->addAction("新規", this, [this] {
        TForm3* dialog = newGameDialog();
        dialog->prepare(game_.board().lines(), game_.handicap());
        dialog->exec();
    });
    loadItem_ = file->addAction("棋譜ﾛｰﾄﾞ", this, [this] { loadCommand(); });
    file->addAction("棋譜ｾｰﾌﾞ", this, [this] { saveCommand(); });
    file->addAction("印刷設定", this, [this] { printer_.pageSetup(this); });
    file->addAction("印刷", this, [this] { printCommand(); });
    file->addAction("閉じる", this, [this] { close(); });
    // Online the 新規 and 棋譜ﾛｰﾄﾞ items are hidden; saving, printing and closing stay.
    if (!recordMode_) {
        newGameItem_->setVisible(false);
        loadItem_->setVisible(false);
    }

    QMenu* view = menuBar()->addMenu("表示(&E)");
    view->setObjectName("viewMenu");
    // The six checks start from the stored settings. Toggling any of them reapplies all six.
    for (int i = 0; i < 6; ++i) {
        viewItems_[i] = view->addAction(kViewItems[i]);
        viewItems_[i]->setCheckable(true);
        viewItems_[i]->setChecked(settings_.values.igo.menuChecks[static_cast<std::size_t>(i)]);
        connect(viewItems_[i], &QAction::toggled, this, [this] { applyViewItems(); });
    }
    // Before the menu opens, the toolbar check is set to the toolbar's real visibility. The signal
    // blocker keeps that from running applyViewItems.
    connect(view, &QMenu::aboutToShow, this, [this] {
        const QSignalBlocker block(viewItems_[kToolbarShown]);
        viewItems_[kToolbarShown]->setChecked(toolBar_->isVisible());
    });
}

void TForm1::createStatusBar() {
    // Five panels with minimum widths; the last one takes the spare width. Panel 3 holds the
    // watcher count and starts at zero.
    static const int kWidths[5] = {120, 50, 50, 90, 50};
    for (int i = 0; i < 5; ++i) {
        panels_[i] = new QLabel(this);
        panels_[i]->setObjectName(QString("statusPanel%1").arg(i));
        panels_[i]->setMinimumWidth(kWidths[i]);
        panels_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        statusBar()->addWidget(panels_[i], i == 4 ? 1 : 0);
    }
    panels_[3]->setText("観戦者0人");
}

void TForm1::createDebugControls() {
    // The replay controls sit in a bottom toolbar that is hidden when the window starts maximised.
    debugBar_ = new QToolBar("debug", this);
    debugBar_->setObjectName("debugBar");
    addToolBar(Qt::BottomToolBarArea, debugBar_);
    QAction* load = debugBar_->addAction("DLoad", this, [this] {
        // When fileChooser_ is set it is asked instead of a file dialog.
        const QString path = fileChooser_ ? fileChooser_(false, "DEBUGﾌｧｲﾙ (*.txt)", QString())
                                          : QFileDialog::getOpenFileName(this, QString(), QString(),
                                                                         "DEBUGﾌｧｲﾙ (*.txt)");
        if (!path.isEmpty()) debugLoadTranscript(path);
    });
    load->setObjectName("debugLoadButton");
    debugBar_->addAction("手", this, [this] { debugStep(); })->setObjectName("debugStepButton");
    debugRebuild_ = new QAction("再構築", this);
    debugRebuild_->setObjectName("debugRebuildButton");
    connect(debugRebuild_, &QAction::triggered, this, [this] {
        game_.rebuildAfterCount();
        boardChanged();
    });
    debugBar_->addAction("表示", this, [this] {
        // Flips the memo; the rebuild action follows it. The move list shows only when the memo is
        // hidden and the window is in record mode.
        const bool memo = !debugMemo()->isVisible();
        debugMemo()->setVisible(memo);
        debugRebuild_->setVisible(memo);
        kbox_->setVisible(!memo && recordMode_);
    })->setObjectName("debugToggleButton");
    debugBar_->addAction(debugRebuild_);
    debugRebuild_->setVisible(false);
    debugBar_->setVisible(!settings_.values.wind.windowMax);
}

QAction* TForm1::commandAction(Command c) const { return actions_[static_cast<int>(c)]; }

// Any panel outside 0..4 gives an empty string.
QString TForm1::statusText(int panel) const { return panel >= 0 && panel < 5 ? panels_[panel]->text() : QString(); }

// Reapplies every view check at once. The toolbar buttons are 51 pixels tall with captions under
// the icons and 30 without.
void TForm1::applyViewItems() {
    toolBar_->setVisible(viewItems_[kToolbarShown]->isChecked());
    const bool captions = viewItems_[kCaptions]->isChecked();
    toolBar_->setToolButtonStyle(captions ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    for (QAction* a : actions_)
        if (QWidget* w = toolBar_->widgetForAction(a)) w->setMinimumHeight(captions ? 51 : 30);
    grid_->setMoveNumbers(viewItems_[kMoveNumbers]->isChecked());
    if (chat_) chat_->setRefuseSpectators(viewItems_[kNoWatcherChat]->isChecked());
    // The compact flag reaches the panels only after the first show, because placePanels sets them
    // up then.
    if (firstShown_ && bPanel_ != nullptr) {
        bPanel_->setChangeFLG(viewItems_[kCompactPanels]->isChecked());
        wPanel_->setChangeFLG(viewItems_[kCompactPanels]->isChecked());
    }
    // The coordinate check takes effect through layoutBoard.
    layoutBoard();
}

// ---------------------------------------------------------------- showing

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only the first show does the setup below, and firstShown_ is set first because layoutBoard
    // and applyViewItems return early until it is true.
    if (firstShown_) return;
    firstShown_ = true;
    if (recordMode_) {
        const settings::IgoGameSettings& g = settings_.values.igo;
        // The header from the stored size, komi and handicap is marked saved, so an untouched
        // board never counts as unsaved.
        loadHeader(go::startHeader(g.goban, g.komi, g.oki));
        markSaved();
        // "Open with": the record named on the command line.
        if (!options_.recordFile.isEmpty()) loadFile(options_.recordFile);
    }
    // Panel places must be known before layoutBoard lays out the board.
    placePanels();
    layoutBoard();
}

void TForm1::makePanels() {
    // Builds the panels once. When placePanels already ran, they go to the places and compact mode
    // it chose.
    if (bPanel_ != nullptr) return;
    const QString folder = QString::fromStdString(options_.programFolder.string());
    bPanel_ = new boardui::TFormBPanel(boardui::BoardGame::Go, folder, this);
    wPanel_ = new boardui::TFormWPanel(boardui::BoardGame::Go, folder, this);
    bPanel_->setFocusTarget(this);
    wPanel_->setFocusTarget(this);
    if (firstShown_) {
        bPanel_->setChangeFLG(viewItems_[kCompactPanels]->isChecked());
        wPanel_->setChangeFLG(viewItems_[kCompactPanels]->isChecked());
    }
    if (panelPlaces_) {
        wPanel_->placeAt(panelPlaces_->first);
        bPanel_->placeAt(panelPlaces_->second);
    }
}

boardui::TFormBPanel* TForm1::blackPanel() {
    makePanels();
    return bPanel_;
}

boardui::TFormWPanel* TForm1::whitePanel() {
    makePanels();
    return wPanel_;
}

// Uses the stored positions where present, else places derived from the window frame. White's
// default left is frame.left + 790 − panel width, so its right edge falls 790 pixels right of the
// frame. Black defaults to the same left, one panel height higher.
void TForm1::placePanels() {
    const bool compact = viewItems_[kCompactPanels]->isChecked();
    const QSize size = compact ? boardui::PlayerPanel::kCompactSize : boardui::PlayerPanel::kFullSize;
    // Stored positions, else beside the lower right of the window.
    const settings::PanelPositions& p = settings_.values.igo.panels;
    const QRect frame = frameGeometry();
    const int wl = p.whiteLeft.value_or(frame.left() - size.width() + 790);
    const int wt = p.whiteTop.value_or(frame.top() - size.height() - 2 * statusBar()->height() + 544);
    const int bl = p.blackLeft.value_or(wl);
    const int bt = p.blackTop.value_or(wt - size.height());
    // Kept even without panels, so makePanels and writeExitState can use them later.
    panelPlaces_ = {QPoint(wl, wt), QPoint(bl, bt)};
    if (bPanel_ == nullptr) return;
    bPanel_->setChangeFLG(compact);
    wPanel_->setChangeFLG(compact);
    wPanel_->placeAt(QPoint(wl, wt));
    bPanel_->placeAt(QPoint(bl, bt));
    // Panels are filled and shown only when the game has a local side.
    if (game_.localSide() != go::LocalSide::None) {
        refreshPanels();
        bPanel_->show();
        wPanel_->show();
    }
}

void TForm1::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // The player panels travel with the window.
    if (!firstShown_ || bPanel_ == nullptr || !bPanel_->isVisible()) return;
    const QPoint offset = event->pos() - event->oldPos();
    if (offset.isNull()) return;
    bPanel_->shiftBy(offset);
    wPanel_->shiftBy(offset);
}

void TForm1::layoutBoard() {
    // Before the first show the area has no real size yet; laying out then
    // would only build cell pictures that are thrown away.
    if (!area_ || !grid_ || !firstShown_) return;
    const QRect area = area_->rect();
    // The grid and cell size come from the area's rectangle and the board's line count.
    const BoardLayout layout =
        layoutBoardInArea(area.left(), area.top(), area.width(), area.height(), game_.board().lines());
    const GridGeometry& g = layout.geometry;
    grid_->layoutGrid(g, QPoint(layout.left, layout.top));
    area_->setCoordinates(viewItems_[kCoordinates]->isChecked(), g.lines, grid_->gridRect(), g.cellWidth,
                          g.cellHeight);
    busyPanel_->adjustSize();
    busyPanel_->move((area_->width() - busyPanel_->width()) / 2, (area_->height() - busyPanel_->height()) / 2);
}

void TForm1::refreshStatus() {
    const go::GameHeader& h = game_.header();
    // The main time text is read as seconds (text that is not a number gives 0) and shown as
    // minutes modulo 60 and seconds, two digits each. Example: "600" shows 10分00秒 and 3700 shows
    // 01分40秒.
    const long long tm = std::strtoll(h.mainTimeText.c_str(), nullptr, 10);
    panels_[0]->setText(QString("持ち時間 %1分%2秒")
                            .arg((tm / 60) % 60, 2, 10, QChar('0'))
                            .arg(tm % 60, 2, 10, QChar('0')));
    panels_[1]->setText("ｺﾐ " + q(h.komiText));
    panels_[2]->setText("置石 " + QString::number(game_.handicap()));
    // Online the game sets panel 4 itself (turn, prompts, results).
    if (!online_ && !game_.counted()) panels_[4]->setText(QString::fromUtf8(go::turnMessage(game_.turn())));
}

void TForm1::refreshMoveList() {
    const go::MoveList& moves = game_.moves();
    const QSignalBlocker block(kbox_);
    updatingList_ = true;
    // The list is rebuilt only when its length or its last line differs from the moves. Otherwise
    // only the current row moves.
    const bool same = kbox_->count() == moves.size() && kbox_->count() > 0 &&
                      kbox_->item(kbox_->count() - 1)->text() == q(moves.viewLine(moves.lastIndex()));
    if (!same) {
        kbox_->clear();
        QStringList lines;
        for (const std::string& l : moves.viewLines()) lines << q(l);
        kbox_->addItems(lines);
    }
    // Selecting the row would otherwise fire currentRowChanged; both the signal blocker and
    // updatingList_ keep it from moving the game.
    kbox_->setCurrentRow(moves.currentIndex());
    if (QListWidgetItem* item = kbox_->currentItem()) kbox_->scrollToItem(item);
    updatingList_ = false;
}

void TForm1::refreshCommands() {
    if (online_) {
        refreshOnlineCommands();
        return;
    }
    const bool record = recordMode_;
    const go::EndPhase phase = game_.endPhase();
    const bool play = phase == go::EndPhase::Play;
    const bool watching = game_.watching();
    auto show = [this](Command c, bool on) { commandAction(c)->setVisible(on); };
    show(Command::Load, record && play);
    show(Command::Save, true);
    show(Command::Settings, record && play);
    // 復帰 needs a current file to return to.
    show(Command::Restore, record && play && !currentFile_.isEmpty());
    // Draw, take-back and resignation belong to online play.
    show(Command::Draw, false);
    show(Command::Undo, false);
    show(Command::Resign, false);
    show(Command::Pass, record && play);
    show(Command::Dame, play && !watching && record);
    show(Command::EndStep, phase == go::EndPhase::DameFilling && !watching);
    show(Command::Count, phase == go::EndPhase::DeadStones && !watching && !game_.counted());
    show(Command::LeaveEnd, record && !play);
    // 終了 shows in record mode or when watching.
    show(Command::Quit, record || watching);
    for (Command c : {Command::First, Command::Back5, Command::Back1, Command::Forward1, Command::Forward5,
                      Command::Last})
        show(c, record && play);
    // The move list pane shows only in record mode during play.
    sidePane_->setVisible(record && play);
    if (loadItem_) loadItem_->setEnabled(record && play);
    if (newGameItem_) newGameItem_->setEnabled(record && play);
}

// Grid, move list, status and buttons are refreshed in that order after any change to the game.
void TForm1::boardChanged() {
    grid_->refresh();
    refreshMoveList();
    refreshStatus();
    refreshCommands();
}

// ---------------------------------------------------------------- records

void TForm1::loadHeader(const std::string& text) {
    // The grid's painter is detached while the game loads the text and reattached before the
    // refresh.
    grid_->setPainterAttached(false);
    game_.loadRecord(text);
    grid_->setPainterAttached(true);
    afterLoad();
}

void TForm1::afterLoad() {
    setWindowTitle(q(game_.header().caption()));
    boardChanged();
    // The grid follows the stored size (cell pictures are rebuilt only when it changed).
    layoutBoard();
}

void TForm1::reportProblems(const go::RecordProblems& problems, bool loaded) {
    // Stays quiet only for a loaded record with no problems. Up to three problems are listed; for
    // five, the text gets three lines and （ほか2件）.
    if (problems.empty() && loaded) return;
    QString text = loaded ? QStringLiteral("棋譜の一部を読み込めませんでした。") : QStringLiteral("棋譜を読み込めませんでした。");
    int shown = 0;
    for (const go::RecordProblem& p : problems) {
        if (shown++ == 3) {
            text += QString("\n（ほか%1件）").arg(problems.size() - 3);
            break;
        }
        text += "\n";
        text += QString::fromStdString(go::problemText(p));
    }
    showMessage(text, 0);
}

bool TForm1::readRecordFile(const QString& path, go::Game& into, go::FileLoadReport& report) {
    std::optional<std::string> refusal;
    QFile file(path);
    // A missing path is reported alone. The size is checked before opening, so an oversized file
    // is never read.
    if (!QFileInfo(path).isFile()) {
        showMessage("ファイルがありません。\n" + path, 0);
        return false;
    }
    if (file.size() > static_cast<qint64>(go::kMaxRecordFileBytes)) {
        refusal = go::describe(go::RecordIssue::FileTooLarge);
    } else if (!file.open(QIODevice::ReadOnly)) {
        refusal = go::describe(go::RecordIssue::FileUnreadable);
    } else {
        const QByteArray bytes = file.readAll();
        const std::string_view view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        // The bytes are loaded into the caller's game, never into game_. unreadableRecord then
        // decides whether the result may replace the board.
        report = go::loadRecordBytes(into, view);
        refusal = unreadableRecord(view, report);
    }
    if (!refusal) return true;
    // The game on the board stays as it was.
    showMessage("棋譜を読み込めませんでした。\n" + q(*refusal) + "\n" + QFileInfo(path).fileName(), 0);
    return false;
}

// Takes the loaded game whole. The branch point is cleared, the saved baseline reset and the file
// remembered for 復帰.
void TForm1::adoptRecord(go::Game&& loaded, const go::FileLoadReport& report, const QString& path) {
    grid_->setPainterAttached(false);
    game_ = std::move(loaded);
    grid_->setPainterAttached(true);
    currentFile_ = path;
    game_.moves().setBranchPoint(go::kNoBranch);
    markSaved();
    afterLoad();
    reportProblems(report.problems, report.loaded);
}

bool TForm1::loadFile(const QString& path) {
    // Loads into a copy of the current game. Unlike loadCommand it asks nothing about unsaved
    // moves; the first show uses it for the command-line file.
    go::Game loaded = game_;
    go::FileLoadReport report;
    if (!readRecordFile(path, loaded, report)) return false;
    adoptRecord(std::move(loaded), report, path);
    return true;
}

// Compares the full record text with the text at the last markSaved. It is always false online.
bool TForm1::hasUnsavedMoves() const { return recordMode_ && go::recordFileText(game_) != savedRecord_; }

void TForm1::markSaved() { savedRecord_ = go::recordFileText(game_); }

void TForm1::confirmDiscard(std::function<void()> proceed) {
    if (!hasUnsavedMoves()) {
        proceed();
        return;
    }
    ui::askToSave(this, [this, proceed = std::move(proceed)](ui::SaveAnswer answer) {
        // Save proceeds only if saving succeeded. Any other answer drops proceed, and the board
        // stays as it is.
        if (answer == ui::SaveAnswer::Discard || (answer == ui::SaveAnswer::Save && saveCommand())) proceed();
    });
}

bool TForm1::saveFile(const QString& path) {
    std::string error;
    // The path is passed in the platform's file-name encoding.
    if (!go::saveRecordFile(game_, QFile::encodeName(path).toStdString(), &error)) {
        showMessage("棋譜を保存できませんでした。\n" + q(error), 0);
        return false;
    }
    currentFile_ = path;
    game_.moves().setBranchPoint(go::kNoBranch);
    markSaved();
    go::StatusInfo info;
    info.boardShown = grid_->isVisible();
    const QRect a = area_->geometry();
    info.left = a.left();
    info.top = a.top();
    // QRect's right and bottom are the last pixel inside, so +1 stores the edge past it. For
    // example, a 640-wide area at left 0 stores right 640.
    info.right = a.right() + 1;
    info.bottom = a.bottom() + 1;
    info.localSide = game_.localSide();
    info.chatShown = false;
    go::writeStatusFile(options_.programFolder.string(), info);
    refreshCommands();
    return true;
}

// Offers a file name made from the local time. It returns true only when a path was chosen and
// saved, and confirmDiscard relies on that.
bool TForm1::saveCommand() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const QString offered = q(go::offeredFileName(local));
    QString path;
    if (fileChooser_) {
        path = fileChooser_(true, "朱鷺囲碁棋譜 (*.sgf)", offered);
    } else {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix("sgf");
        dialog.setNameFilter("朱鷺囲碁棋譜 (*.sgf)");
        dialog.selectFile(offered);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) path = dialog.selectedFiles().first();
    }
    return !path.isEmpty() && saveFile(path);
}

void TForm1::loadCommand() {
    if (!recordMode_) return;
    const QString filter = QStringLiteral("朱鷺囲碁棋譜ﾌｧｲﾙ (*.sgf);;すべてのファイル (*)");
    const QString path = fileChooser_ ? fileChooser_(false, filter, QString())
                                      : QFileDialog::getOpenFileName(this, QString(), QString(), filter);
    if (path.isEmpty()) return;
    // The question comes only when the file can replace the game.
    auto loaded = std::make_shared<go::Game>(game_);
    auto report = std::make_shared<go::FileLoadReport>();
    if (!readRecordFile(path, *loaded, *report)) return;
    confirmDiscard([this, loaded, report, path] { adoptRecord(std::move(*loaded), *report, path); });
}

void TForm1::restoreCommand() {
    if (currentFile_.isEmpty() || !recordMode_) return;
    grid_->setPainterAttached(false);
    // Goes back to the branch in the current file. The baseline is reset only when the file
    // loaded, and problems are reported either way.
    const go::FileLoadReport report = go::returnToBranch(game_, QFile::encodeName(currentFile_).toStdString());
    grid_->setPainterAttached(true);
    if (report.loaded) markSaved();
    afterLoad();
    reportProblems(report.problems, report.loaded);
}

void TForm1::startNewGame(int lines, int handicap, const QString& blackName, const QString& whiteName) {
    if (!recordMode_) return;
    loadHeader(go::newGameHeader(lines, handicap, blackName.toStdString(), whiteName.toStdString()));
    markSaved();
    // A new game has no file, so 復帰 hides.
    currentFile_.clear();
    refreshCommands();
}

// Copies only the five chosen values, then reads the ini file, writes the game section into it and
// saves it again.
void TForm1::applySettings(const settings::IgoGameSettings& chosen) {
    settings::IgoGameSettings& g = settings_.values.igo;
    g.goban = chosen.goban;
    g.oki = chosen.oki;
    g.komi = chosen.komi;
    g.imgMoku = chosen.imgMoku;
    g.imgBack = chosen.imgBack;
    settings::IniFile ini = settings::IniFile::load(settings_.settingsPath);
    settings::writeGame(ini, g);
    ini.save(settings_.settingsPath);

    // Replaces the game with a header from the new settings and marks it saved, then reloads the
    // pictures for the new choice.
    loadHeader(go::settingsHeader(g.goban, g.komi, g.oki));
    markSaved();
    pictures_.reloadBoardPictures(options_.programFolder, g.imgMoku, g.imgBack);
    area_->setBackground(pictures_.background);
    grid_->rebuildPictures();
    layoutBoard();
}

// ---------------------------------------------------------------- play

void TForm1::boardClick(go::Point p, Qt::MouseButton button) {
    // Coordinates below 1 mean the click was off the board points.
    const bool onPoint = p.x >= 1 && p.y >= 1;
    if (online_) {
        // The online game knows the phase, the turn and the questions.
        if (button != Qt::LeftButton || !onPoint) return;
        // The click time is taken before the model call. It is noted as a sent move only when the
        // move list grew.
        const std::int64_t clicked = BoardReport::now();
        const int before = game_.moves().lastIndex();
        online_->boardClick(p);
        if (game_.moves().lastIndex() > before) report_.noteSent(game_.moves().lastIndex(), clicked);
        applyOnlineEvents();
        return;
    }
    if (game_.counted()) return;
    switch (game_.endPhase()) {
        case go::EndPhase::Play: {
            // In record mode a right click during play steps back one move.
            if (recordMode_ && button == Qt::RightButton) {
                navigate(Command::Back1);
                return;
            }
            if (button != Qt::LeftButton || !onPoint) return;
            const go::PlaceResult result = game_.clickPlay(p);
            if (result == go::PlaceResult::Legal) {
                closeQuestions();
                playStoneSound(true);
                boardChanged();
            } else if (const char* message = go::refusalMessage(result); *message) {
                showMessage(QString::fromUtf8(message), 0);
            }
            panels_[4]->setText(QString::fromUtf8(go::turnMessage(game_.turn())));
            return;
        }
        case go::EndPhase::DameFilling:
            if (button != Qt::LeftButton || !onPoint) return;
            // In the dame phase clicks place black stones.
            if (game_.dameClick(p, go::Colour::Black)) grid_->refresh();
            return;
        case go::EndPhase::DeadStones:
            if (button != Qt::LeftButton || !onPoint) return;
            if (game_.deadStoneClick(p)) grid_->refresh();
            return;
    }
}

void TForm1::passCommand() {
    if (online_) {
        const std::int64_t clicked = BoardReport::now();
        const int before = game_.moves().lastIndex();
        online_->pass();
        if (game_.moves().lastIndex() > before) report_.noteSent(game_.moves().lastIndex(), clicked);
        applyOnlineEvents();
        return;
    }
    // Outside play, passing does nothing.
    if (game_.endPhase() != go::EndPhase::Play) return;
    closeQuestions();
    game_.passMove();
    boardChanged();
}

void TForm1::navigate(Command c) {
    // Jumps only in record mode during play. Any other command value leaves the board unchanged.
    if (!recordMode_ || game_.endPhase() != go::EndPhase::Play) return;
    switch (c) {
        case Command::First: game_.goFirst(); break;
        case Command::Back5: game_.goBack(5); break;
        case Command::Back1: game_.goBack(1); break;
        case Command::Forward1: game_.goForward(1); break;
        case Command::Forward5: game_.goForward(5); break;
        case Command::Last: game_.goLast(); break;
        default: return;
    }
    boardChanged();
}

void TForm1::dameCommand() {
    if (online_) {
        // Online, ダメ入れ asks the opponent to end the game rather than entering the phase here.
        online_->askEndOfGame();
        applyOnlineEvents();
        return;
    }
    if (game_.endPhase() != go::EndPhase::Play) return;
    game_.enterStep1();
    boardChanged();
}

void TForm1::endStepCommand() {
    if (online_) {
        online_->askDameDone();
        applyOnlineEvents();
        return;
    }
    if (game_.endPhase() != go::EndPhase::DameFilling) return;
    game_.enterStep2();
    boardChanged();
}

void TForm1::countCommand() {
    if (online_) {
        online_->askCount();
        applyOnlineEvents();
        return;
    }
    // Counts once. The result text goes to panel 4 and the summary to a message with sound 1.
    if (game_.endPhase() != go::EndPhase::DeadStones || game_.counted()) return;
    const go::CountResult result = game_.count();
    grid_->refresh();
    refreshCommands();
    panels_[4]->setText(q(result.statusText));
    showMessage(q(result.summary) + "\n" + q(result.message), 1);
}

void TForm1::drawCommand() {
    if (!online_) return;
    online_->askDraw();
    applyOnlineEvents();
}

void TForm1::takeBackCommand() {
    if (!online_) return;
    online_->askTakeBack();
    applyOnlineEvents();
}

void TForm1::resignCommand() {
    if (!online_) return;
    online_->resign();
    applyOnlineEvents();
}

void TForm1::leaveEndCommand() {
    // Only in record mode and only once the game has left play.
    if (!recordMode_ || game_.endPhase() == go::EndPhase::Play) return;
    grid_->setPainterAttached(false);
    game_.leaveEnd();
    grid_->setPainterAttached(true);
    boardChanged();
}

// ---------------------------------------------------------------- printing

bool TForm1::printTo(QPagedPaintDevice& printer) { return printBoard(printer, game_); }

void TForm1::printCommand() {
    QPagedPaintDevice* printer = printer_.device(windowTitle());
    if (printer == nullptr) {
        showMessage("印刷できませんでした。", 0);
        return;
    }
    // When printChooser_ is set it decides instead of the print dialog. Printing runs only when it
    // or the dialog agrees.
    const bool go = printChooser_ ? printChooser_(*printer) : printer_.choose(this);
    if (go && !printTo(*printer)) showMessage("印刷できませんでした。", 0);
}

// ---------------------------------------------------------------- messages and sounds

void TForm1::showMessage(const QString& text, int soundCode) {
    // A watcher gets no messages and no sound.
    if (game_.watching()) return;
    playSound(soundCode);
    messages_.show(text);
}

void TForm1::closeAllMessages() { messages_.closeAll(); }

void TForm1::closeQuestions() {
    form4_->hide();
    closeAllMessages();
}

void TForm1::playSound(int code) {
    // Codes 0 to 3 pick a sound file in the program folder; any other code stays silent.
    static const char* const kFiles[4] = {"wav/message.wav", "wav/message2.wav", "wav/byou.wav", "wav/call.wav"};
    if (code < 0 || code > 3) return;
    sounds_->play(QString::fromStdString((options_.programFolder / kFiles[code]).string()));
}

void TForm1::playStoneSound(bool localMove) {
    // With a wave device the stone sound file plays; otherwise two beeps.
    if (ui::SoundPlayer::hasWaveOutput()) {
        sounds_->play(QString::fromStdString((options_.programFolder / "wav" / "go1.wav").string()));
        return;
    }
    // Without a wave device two short beeps stand for the stone; the platform
    // beep has no pitch, so local and received moves sound alike here.
    (void)localMove;
    sounds_->beep();
    sounds_->beep();
}

// ---------------------------------------------------------------- keys and exit

void TForm1::keyPressEvent(QKeyEvent* event) {
    // Only for a player or an online watcher. Space moves the cursor to the selected point and
    // clicks it; Return or Enter moves focus to the chat input.
    if (game_.localSide() != go::LocalSide::None || (online_ && online_->watching())) {
        const go::Point sel = grid_->selectedCell();
        if (event->key() == Qt::Key_Space && sel.x >= 1) {
            QCursor::setPos(grid_->mapToGlobal(grid_->cellCentre(sel)));
            boardClick(sel, Qt::LeftButton);
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            if (chat_) chat_->input()->setFocus();
            return;
        }
    }
    QMainWindow::keyPressEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (online_) {
        // The online game decides: a watcher says goodbye, a player after the
        // result too; during play closing resigns after a question.
        if (!closing_) {
            const bool allowed = online_->closeRequested();
            applyOnlineEvents();
            if (!allowed) {
                event->ignore();
                return;
            }
            closing_ = true;
        }
        // Stops the timer, hides every extra window, writes the exit state and emits windowClosed.
        timer1_->stop();
        form4_->hide();
        form5_->hide();
        if (bPanel_ != nullptr) bPanel_->hide();
        if (wPanel_ != nullptr) wPanel_->hide();
        closeAllMessages();
        writeExitState();
        QMainWindow::closeEvent(event);
        emit windowClosed();
        return;
    }
    // 終了, 閉じる and the close box: unsaved moves are asked about first.
    if (!closeConfirmed_ && hasUnsavedMoves()) {
        event->ignore();
        confirmDiscard([this] {
            closeConfirmed_ = true;
            close();
        });
        return;
    }
    writeExitState();
    QMainWindow::closeEvent(event);
    emit windowClosed();
}

void TForm1::writeExitState() {
    // Runs once, whether the destructor or closeEvent comes first.
    if (exitStateWritten_) return;
    exitStateWritten_ = true;
    settings::IgoGameSettings& g = settings_.values.igo;
    for (int i = 0; i < 6; ++i) g.menuChecks[static_cast<std::size_t>(i)] = viewItems_[i]->isChecked();
    // Where the panels are (placed at the first show or dragged since).
    settings::PanelPositions& p = g.panels;
    // Only after the first show, which ran placePanels and so set panelPlaces_. Positions are
    // taken from the panels when they exist.
    if (firstShown_) {
        const QPoint white = wPanel_ != nullptr ? wPanel_->savedPosition() : panelPlaces_.value().first;
        const QPoint black = bPanel_ != nullptr ? bPanel_->savedPosition() : panelPlaces_.value().second;
        p.whiteLeft = white.x();
        p.whiteTop = white.y();
        p.blackLeft = black.x();
        p.blackTop = black.y();
    }
    settings::saveBoardWindowState(settings_, settings::Program::Go);
}

// ---------------------------------------------------------------- online play

void TForm1::Timer1Timer() {
    // Each 500 ms tick lets the online game run its clocks, followed by its events.
    if (!online_) return;
    online_->tick();
    applyOnlineEvents();
}

void TForm1::applyOnlineEvents() {
    if (!online_) return;
    // An event may lead back here (a window that closes); the outer call then
    // takes the events of the inner one in order.
    if (applyingEvents_) return;
    applyingEvents_ = true;
    for (std::vector<go::OnlineEvent> events = online_->takeEvents(); !events.empty();
         events = online_->takeEvents())
        for (const go::OnlineEvent& e : events) applyOnlineEvent(e);
    applyingEvents_ = false;
    // The report and autoplay run queued, after the current call has returned.
    if (reportDirty_ || report_.autoplaying())
        QMetaObject::invokeMethod(this, &TForm1::afterOnlineChange, Qt::QueuedConnection);
}

void TForm1::applyOnlineEvent(const go::OnlineEvent& e) {
    using K = go::OnlineEventKind;
    // Panel refreshes and sounds leave the report as it is; every other event marks it for
    // rewriting.
    if (e.kind != K::PanelsChanged && e.kind != K::Sound) reportDirty_ = true;
    switch (e.kind) {
        case K::Send: sendToLobby(q(e.text)); break;
        case K::Sound: playSound(e.code); break;
        case K::StoneSound: playStoneSound(e.flag); break;
        case K::Beep: sounds_->beep(); break;
        case K::Message: showMessage(q(e.text), e.code); break;
        case K::CloseMessages: closeAllMessages(); break;
        case K::Ask: form4_->ask(q(e.text)); break;
        case K::HideQuestion: form4_->hide(); break;
        case K::ChatClear: chat_->clearLog(); break;
        case K::ChatSystem: chat_->addSystemText(q(e.text)); break;
        case K::ChatReceived:
            chat_->addChatLine(q(e.chat.time), q(e.chat.name), q(e.chat.text), e.chat.spectator);
            break;
        case K::Status:
            // Panel codes outside 0..4 are ignored.
            if (e.code >= 0 && e.code < 5) panels_[e.code]->setText(q(e.text));
            break;
        case K::Busy: showBusy(e.flag, q(e.text)); break;
        case K::BoardShown: grid_->setVisible(e.flag); break;
        case K::BoardChanged: grid_->refresh(); break;
        case K::HeaderLoaded:
            setWindowTitle(q(game_.header().caption()));
            chat_->setWatching(online_->watching());
            refreshStatus();
            grid_->refresh();
            layoutBoard();
            break;
        case K::Layout: layoutBoard(); break;
        case K::PanelsChanged: refreshPanels(); break;
        case K::ButtonsChanged: refreshCommands(); break;
        case K::MainWindowShown:
            // Shows the window if hidden, and the panels once they exist after the first show.
            if (!isVisible()) show();
            if (firstShown_ && bPanel_ != nullptr) {
                bPanel_->show();
                wPanel_->show();
            }
            break;
        case K::WaitWindowHidden:
            if (preparation_) preparation_->hide();
            break;
        case K::DisconnectWindow:
            if (e.flag)
                form5_->showDisconnection();
            else
                form5_->hide();
            break;
        case K::CloseProgram:
            // The game allows it now; events that follow are carried out after the close.
            close();
            break;
    }
}

void TForm1::refreshPanels() {
    if (!online_) return;
    // Each panel gets the name line, three info lines (time, count, prisoners) and a summary from
    // the online game for its colour.
    auto fill = [this](boardui::PlayerPanel* panel, go::Colour colour) {
        const go::PanelTexts t = online_->panelTexts(colour);
        panel->setNameLine(q(t.nameLine));
        panel->setInfoLine(0, q(t.time));
        panel->setInfoLine(1, q(t.count));
        panel->setInfoLine(2, q(t.prisoners));
        panel->setSummary(q(t.summary));
    };
    fill(bPanel_, go::Colour::Black);
    fill(wPanel_, go::Colour::White);
}

void TForm1::refreshOnlineCommands() {
    const go::OnlineButtons& b = online_->buttons();
    auto show = [this](Command c, bool on) { commandAction(c)->setVisible(on); };
    show(Command::Load, b.load);
    show(Command::Save, true);
    show(Command::Settings, b.settings);
    show(Command::Restore, b.restore);
    show(Command::Draw, b.draw);
    show(Command::Undo, b.takeBack);
    show(Command::Pass, b.pass);
    show(Command::Resign, b.resign);
    show(Command::Dame, b.dame);
    show(Command::EndStep, b.endStep);
    show(Command::Count, b.count);
    show(Command::LeaveEnd, b.leaveEnd);
    show(Command::Quit, b.quit);
    for (Command c : {Command::First, Command::Back5, Command::Back1, Command::Forward1, Command::Forward5,
                      Command::Last})
        show(c, b.navigation);
    // The game buttons are enabled or disabled together.
    for (Command c : {Command::Settings, Command::Restore, Command::Draw, Command::Undo, Command::Pass,
                      Command::Resign, Command::Dame, Command::EndStep, Command::Count, Command::LeaveEnd})
        commandAction(c)->setEnabled(b.enabled);
    // Online the side pane always shows, holding the chat.
    sidePane_->setVisible(true);
}

void TForm1::showBusy(bool shown, const QString& text) {
    // Hiding keeps the old text. The panel is re-centred on every call.
    if (shown) busyPanel_->setText(text);
    busyPanel_->adjustSize();
    busyPanel_->move((area_->width() - busyPanel_->width()) / 2, (area_->height() - busyPanel_->height()) / 2);
    busyPanel_->setVisible(shown);
    if (shown) busyPanel_->raise();
}

void TForm1::setBoardReport(BoardReport report) {
    report_ = std::move(report);
    // A new report is marked dirty so the next afterOnlineChange writes it.
    reportDirty_ = true;
}

void TForm1::afterOnlineChange() {
    if (!online_) return;
    // Writes the report only when something changed and reporting is on.
    if (reportDirty_ && report_.reporting()) {
        BoardReportState s;
        s.game = &game_;
        s.localSide = go::sideCode(game_.localSide());
        s.watching = online_->watching();
        s.resultCode = online_->resultCode();
        s.lastSent = lastSent_.toStdString();
        report_.write(boardReportLines(s));
    }
    reportDirty_ = false;
    // Queues at most one autoplay move, and only when clicks play moves, it is the local side's
    // turn and no question is pending.
    if (report_.autoplaying() && !autoplayQueued_ && online_->clickMode() == go::ClickMode::Play &&
        game_.turn() == go::playedColour(game_.localSide()) && !online_->queryPending()) {
        autoplayQueued_ = true;
        QMetaObject::invokeMethod(this, &TForm1::autoplayNext, Qt::QueuedConnection);
    }
}

void TForm1::autoplayNext() {
    autoplayQueued_ = false;
    // Conditions are checked again, since the game may have changed between queueing and running.
    if (!online_ || online_->clickMode() != go::ClickMode::Play ||
        game_.turn() != go::playedColour(game_.localSide()) || online_->queryPending())
        return;
    // A gated entry comes back with the next LOOK.
    QString point;
    if (!report_.takeAutoplayMove(game_.moves().lastIndex(), online_->watcherCount() > 0, point)) return;
    // "-" or "pass" passes, "resign" resigns, and anything else is read as a point name and
    // clicked.
    if (point == "-" || point.compare("pass", Qt::CaseInsensitive) == 0)
        passCommand();
    else if (point.compare("resign", Qt::CaseInsensitive) == 0)
        resignCommand();
    else
        boardClick(go::parsePointName(point.toStdString()), Qt::LeftButton);
}

// ---------------------------------------------------------------- the link and the debugging replay

void TForm1::attachLink(boardlink::THDDEClient* link) {
    link_ = link;
    // A null link connects nothing; the window then receives only debug replays.
    if (!link_) return;
    connect(link_, &boardlink::THDDEClient::OnRecv, this, &TForm1::HDDEClient1Recv);
    // Queued: the lobby is not held while the window closes.
    connect(link_, &boardlink::THDDEClient::closeRequested, this, [this] { close(); }, Qt::QueuedConnection);
    connect(link_, &boardlink::THDDEClient::OnDisconnect, this, [this] {
        // Losing the lobby is reported to the online game only.
        if (online_) online_->lobbyLost();
    });
}

void TForm1::HDDEClient1Recv(const QByteArray& data) {
    // Received bytes are turned from Shift_JIS into UTF-8 before dispatch.
    HDDEServer1Recv(q(sjis::toUtf8(std::string_view(data.constData(), static_cast<std::size_t>(data.size())))));
}

// Dispatches to the handler registered for the text's command word.
void TForm1::HDDEServer1Recv(const QString& text) { linkCommands_.dispatch(text.toStdString()); }

void TForm1::sendToLobby(const QString& text) {
    // lastSent_ goes into the report. textSent is emitted even without a link.
    lastSent_ = text;
    if (link_) link_->SendToLobby(QByteArray::fromStdString(sjis::fromUtf8(text.toStdString())));
    emit textSent(text);
}

bool TForm1::debugLoadTranscript(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Reads at most kMaxRecordFileBytes, converts from Shift_JIS and splits on LF after turning CR
    // LF into LF.
    const QByteArray bytes = file.read(static_cast<qint64>(go::kMaxRecordFileBytes));
    QString text = QString::fromStdString(sjis::toUtf8(std::string_view(bytes.constData(), bytes.size())));
    text.replace("\r\n", "\n");
    transcript_ = text.split('\n');
    // The first line becomes the window title; the counter restarts.
    if (!transcript_.isEmpty()) setWindowTitle(transcript_.takeFirst());
    debugCounter_ = 0;
    return true;
}

bool TForm1::debugStep() {
    if (transcript_.isEmpty()) return false;
    QStringList block;
    // A block runs to the next line starting with "--", which is consumed but not kept.
    while (!transcript_.isEmpty()) {
        const QString line = transcript_.takeFirst();
        if (line.startsWith("--")) break;
        block << line;
    }
    lastDebugBlock_ = block.join("\r\n");
    ++debugCounter_;
    // The title shows the block count padded to four digits, so block 7 shows three spaces before
    // the 7.
    setWindowTitle(QString::asprintf("翠盤 %4d", debugCounter_));
    if (debugMemo_ != nullptr) debugMemo_->setPlainText(lastDebugBlock_);
    // Blocks starting with CHAT (CHATSYS included) are replayed only when they contain
    // "CHAT\r\n\r\n". Every other block is dispatched as if the lobby sent it.
    if (!(lastDebugBlock_.startsWith("CHAT") && !lastDebugBlock_.contains("CHAT\r\n\r\n")))
        HDDEServer1Recv(lastDebugBlock_);
    return true;
}

}  // namespace goui
