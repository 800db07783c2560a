#include "lobby/menteUnit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "lobby/adminframes.h"
#include "lobby/lobbyapp.h"
#include "shared/ui/lazyicon.h"
#include "lobby/settingsmodel.h"
#include "shared/protocol/wire.h"

namespace lobby {

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string us(const QString& s) { return s.toStdString(); }

constexpr int kNodeRole = Qt::UserRole;

settings::NodeId nodeOf(const QTreeWidgetItem* item) {
    return item ? static_cast<settings::NodeId>(item->data(0, kNodeRole).toUInt()) : settings::kNoNode;
}

// The browse dialogs' filters. The board programs here carry no ".exe", so
// their filters offer both names.
const QString kGoProgramFilter = QStringLiteral("囲碁ｱﾌﾟﾘｹｰｼｮﾝ(TokiIgo.exe) (*.exe TokiGo)");
const QString kShogiProgramFilter = QStringLiteral("将棋ｱﾌﾟﾘｹｰｼｮﾝ(darido.exe) (*.exe darido)");

QString wrongPathText(Room room) {
    return room == Room::Go ? QStringLiteral("囲碁「TokiIGO.exe」へのPATHが違います!")
                            : QStringLiteral("将棋「darido.exe」へのPATHが違います!");
}

}  // namespace

QColor colorFromWindows(int windowsColor) {
    const unsigned v = static_cast<unsigned>(windowsColor);
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

int windowsFromColor(const QColor& color) { return color.red() | (color.green() << 8) | (color.blue() << 16); }

// ===== The phrase tree view ===========================================================

// The phrase tree of the 定型文 tab: a view of the window's PhraseTree. A drop
// is handed to the model, which decides what moves; the view is then rebuilt.
class PhraseTreeWidget : public QTreeWidget {
public:
    explicit PhraseTreeWidget(QWidget* parent) : QTreeWidget(parent) {
        setHeaderHidden(true);
        setDragEnabled(true);
        setAcceptDrops(true);
        setDropIndicatorShown(true);
        setDragDropMode(QAbstractItemView::InternalMove);
        setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    }
    std::function<void(settings::NodeId dragged, settings::NodeId target)> onDrop;

protected:
    void dragMoveEvent(QDragMoveEvent* event) override {
        // Any node accepts; the model decides what a drop there means.
        if (event->source() == this) {
            event->setDropAction(Qt::MoveAction);
            event->accept();
        } else {
            event->ignore();
        }
    }
    void dropEvent(QDropEvent* event) override {
        if (event->source() != this) return event->ignore();
        settings::NodeId dragged = nodeOf(currentItem());
        settings::NodeId target = nodeOf(itemAt(event->position().toPoint()));
        // The view never moves items itself: the drag ends as a copy (nothing
        // removed at the source), and the view is rebuilt from the model once
        // the drag has finished.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        if (onDrop) {
            auto call = onDrop;
            QTimer::singleShot(0, this, [call, dragged, target] { call(dragged, target); });
        }
    }
};

// ===== The colour picker ==============================================================

namespace {

struct NamedColor {
    const char* name;
    QColor color;
};

std::vector<NamedColor> pickerColors() {
    std::vector<NamedColor> out = {
        // Standard colours.
        {"黒", QColor(0, 0, 0)}, {"栗色", QColor(128, 0, 0)}, {"緑", QColor(0, 128, 0)},
        {"オリーブ", QColor(128, 128, 0)}, {"濃紺", QColor(0, 0, 128)}, {"紫", QColor(128, 0, 128)},
        {"青緑", QColor(0, 128, 128)}, {"灰色", QColor(128, 128, 128)}, {"銀色", QColor(192, 192, 192)},
        {"赤", QColor(255, 0, 0)}, {"黄緑", QColor(0, 255, 0)}, {"黄", QColor(255, 255, 0)},
        {"青", QColor(0, 0, 255)}, {"赤紫", QColor(255, 0, 255)}, {"水色", QColor(0, 255, 255)},
        {"白", QColor(255, 255, 255)},
        // Extended colours.
        {"ﾏﾈｰｸﾞﾘｰﾝ", QColor(192, 220, 192)}, {"ｽｶｲﾌﾞﾙｰ", QColor(166, 202, 240)},
        {"ｸﾘｰﾑ", QColor(255, 251, 240)}, {"ﾐﾃﾞｨｱﾑｸﾞﾚｰ", QColor(160, 160, 164)},
    };
    // System colours, as this desktop shows them now; a chosen one is stored
    // as the colour itself, which the board programs read like any other.
    const QPalette pal = QApplication::palette();
    const std::pair<const char*, QPalette::ColorRole> system[] = {
        {"ｳｨﾝﾄﾞｳ", QPalette::Base},       {"ｳｨﾝﾄﾞｳ文字", QPalette::Text},
        {"ﾎﾞﾀﾝ面", QPalette::Button},      {"ﾎﾞﾀﾝ文字", QPalette::ButtonText},
        {"選択部分", QPalette::Highlight}, {"選択文字", QPalette::HighlightedText},
        {"ﾋﾝﾄ背景", QPalette::ToolTipBase}, {"ﾋﾝﾄ文字", QPalette::ToolTipText},
    };
    for (const auto& [name, role] : system) out.push_back({name, pal.color(QPalette::Active, role)});
    return out;
}

QIcon swatch(const QColor& color) {
    QPixmap pm(24, 14);
    pm.fill(color);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.drawRect(0, 0, pm.width() - 1, pm.height() - 1);
    return QIcon(pm);
}

}  // namespace

ColorBox::ColorBox(QWidget* parent) : QWidget(parent), combo_(new QComboBox(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(combo_);
    combo_->setIconSize(QSize(24, 14));
    combo_->addItem(swatch(Qt::black), QStringLiteral("ｶｽﾀﾑ..."), 0);
    customIndex_ = 0;
    for (const NamedColor& c : pickerColors()) combo_->addItem(swatch(c.color), qs(c.name), windowsFromColor(c.color));
    connect(combo_, &QComboBox::activated, this, &ColorBox::picked);
}

void ColorBox::setColor(int windowsColor) {
    color_ = windowsColor;
    showColor();
}

void ColorBox::showColor() {
    updating_ = true;
    int found = -1;
    for (int i = 0; i < combo_->count(); ++i) {
        if (i != customIndex_ && combo_->itemData(i).toInt() == color_) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        combo_->setItemData(customIndex_, color_);
        combo_->setItemIcon(customIndex_, swatch(colorFromWindows(color_)));
        found = customIndex_;
    }
    combo_->setCurrentIndex(found);
    updating_ = false;
}

void ColorBox::picked(int index) {
    if (updating_) return;
    if (index != customIndex_) {
        color_ = combo_->itemData(index).toInt();
        return;
    }
    std::optional<QColor> chosen;
    if (chooser_) {
        chosen = chooser_(colorFromWindows(color_));
    } else {
        QColor c = QColorDialog::getColor(colorFromWindows(color_), this, QStringLiteral("色の設定"));
        if (c.isValid()) chosen = c;
    }
    if (chosen && chosen->isValid()) color_ = windowsFromColor(*chosen);
    showColor();
}

// ===== The window =====================================================================

TJOBForm::TJOBForm(Lobby& lobby, QWidget* parent) : QDialog(parent), lobby_(lobby) {
    setObjectName(QStringLiteral("TJOBForm"));
    setWindowTitle(QStringLiteral("設定"));
    setModal(false);

    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("PageControl1"));
    sheets_[0] = buildAdminSheet();
    sheets_[1] = buildGoSheet();
    sheets_[2] = buildShogiSheet();
    sheets_[3] = buildPhraseSheet();
    sheets_[4] = buildChatSheet();
    const char* captions[5] = {"管理者", "囲碁", "将棋", "定型文", "Chat"};
    for (int i = 0; i < 5; ++i) {
        sheets_[i]->setObjectName(QStringLiteral("HSheet%1").arg(i + 1));
        pages_->addTab(sheets_[i], qs(captions[i]));
    }
    pages_->setTabVisible(static_cast<int>(SettingsPage::Admin), false);

    saveButton_ = new QPushButton(QStringLiteral("更　新"), this);
    saveButton_->setObjectName(QStringLiteral("saveButton"));
    cancelButton_ = new QPushButton(QStringLiteral("キャンセル"), this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    saveButton_->setIcon(ui::lazyStandardIcon(QStyle::SP_DialogSaveButton));
    cancelButton_->setIcon(ui::lazyStandardIcon(QStyle::SP_DialogCancelButton));
    saveButton_->setAutoDefault(false);
    cancelButton_->setAutoDefault(false);
    connect(saveButton_, &QPushButton::clicked, this, &TJOBForm::save);
    connect(cancelButton_, &QPushButton::clicked, this, &TJOBForm::cancel);
    auto* bar = new QHBoxLayout;
    bar->addWidget(saveButton_);
    bar->addWidget(cancelButton_);
    bar->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_, 1);
    layout->addLayout(bar);
    resize(520, 440);
}

TJOBForm::~TJOBForm() = default;

QLineEdit* TJOBForm::pathRow(QGridLayout* grid, int row, const QString& label, const QString& caption,
                             const QString& filter) {
    auto* edit = new QLineEdit;
    auto* button = new QPushButton(QStringLiteral("参照"));
    button->setAutoDefault(false);
    grid->addWidget(new QLabel(label), row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(button, row, 2);
    connect(button, &QPushButton::clicked, this, [this, edit, caption, filter] { browse(edit, caption, filter); });
    browseButtons_.emplace_back(edit, button);
    return edit;
}

QPushButton* TJOBForm::browseButton(QLineEdit* edit) const {
    for (const auto& [e, b] : browseButtons_)
        if (e == edit) return b;
    return nullptr;
}

QWidget* TJOBForm::buildAdminSheet() {
    auto* sheet = new QWidget;
    auto* grid = new QGridLayout;
    // Button numbers as the tab has always had them, in its two columns.
    const std::pair<int, const char*> buttons[6] = {{1, "ﾌﾟﾛｾｽ列挙"}, {4, "ﾌｧｲﾙ列挙"}, {2, "ｱﾌﾟﾘ起動"},
                                                    {5, "FileUP"},    {3, "ｱﾌﾟﾘ終了"}, {6, "File削除"}};
    for (int i = 0; i < 6; ++i) {
        auto [number, caption] = buttons[i];
        auto* b = new QPushButton(qs(caption));
        b->setObjectName(QStringLiteral("Button%1").arg(number));
        b->setAutoDefault(false);
        b->setMinimumWidth(120);
        adminButtons_[number] = b;
        grid->addWidget(b, i / 2, i % 2);
        connect(b, &QPushButton::clicked, this, [this, number] { sendAdmin(number); });
    }
    button12_ = new QPushButton(QStringLiteral("Button12"));
    button12_->setObjectName(QStringLiteral("Button12"));
    button12_->hide();
    grid->addWidget(button12_, 3, 0);
    memo1_ = new QPlainTextEdit;
    memo1_->setObjectName(QStringLiteral("Memo1"));
    memo1_->setReadOnly(true);
    memo1_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo1_->hide();
    auto* layout = new QVBoxLayout(sheet);
    layout->addLayout(grid);
    layout->addWidget(memo1_, 10);
    layout->addStretch(1);
    return sheet;
}

QWidget* TJOBForm::buildGoSheet() {
    auto* sheet = new QWidget;
    auto* grid = new QGridLayout;
    edit3_ = pathRow(grid, 0, QStringLiteral("囲碁ｱﾌﾟﾘ"), QStringLiteral("囲碁ｱﾌﾟﾘ"), kGoProgramFilter);
    edit3_->setObjectName(QStringLiteral("Edit3"));

    auto* sizes = new QGroupBox(QStringLiteral("路盤"));
    auto* sizesLayout = new QHBoxLayout(sizes);
    gobanGroup_ = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        goban_[i] = new QRadioButton(QStringLiteral("%1路").arg(kGobanSizes[i]));
        gobanGroup_->addButton(goban_[i], i);
        sizesLayout->addWidget(goban_[i]);
    }
    goban_[2]->setChecked(true);
    grid->addWidget(sizes, 1, 0, 1, 3);

    komiBox_ = new QComboBox;
    komiBox_->setObjectName(QStringLiteral("ComboBox2"));
    for (const std::string& e : komiEntries()) komiBox_->addItem(qs(e));
    handicapBox_ = new QComboBox;
    handicapBox_->setObjectName(QStringLiteral("ComboBox1"));
    for (const std::string& e : handicapEntries()) handicapBox_->addItem(qs(e));
    auto* lists = new QHBoxLayout;
    lists->addWidget(new QLabel(QStringLiteral("コミ数")));
    lists->addWidget(komiBox_);
    lists->addSpacing(16);
    lists->addWidget(new QLabel(QStringLiteral("置石")));
    lists->addWidget(handicapBox_);
    lists->addStretch(1);
    grid->addLayout(lists, 2, 0, 1, 3);

    edit4_ = pathRow(grid, 3, QStringLiteral("囲碁盤"), QStringLiteral("囲碁盤"), QStringLiteral("碁盤木目ｲﾒｰｼﾞ (*.jpg)"));
    edit4_->setObjectName(QStringLiteral("Edit4"));
    edit5_ = pathRow(grid, 4, QStringLiteral("背　景"), QStringLiteral("背　景"), QStringLiteral("背景ｲﾒｰｼﾞ (*.jpg)"));
    edit5_->setObjectName(QStringLiteral("Edit5"));
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(sheet);
    layout->addLayout(grid);
    layout->addStretch(1);
    return sheet;
}

QWidget* TJOBForm::buildShogiSheet() {
    auto* sheet = new QWidget;
    auto* grid = new QGridLayout;
    edit1_ = pathRow(grid, 0, QStringLiteral("将棋ｱﾌﾟﾘ"), QStringLiteral("将棋ｱﾌﾟﾘ"), kShogiProgramFilter);
    edit1_->setObjectName(QStringLiteral("Edit1"));

    edtBlack_ = new QLineEdit;
    edtBlack_->setObjectName(QStringLiteral("edtBlack"));
    edtBlack_->setMaxLength(32);
    edtWhite_ = new QLineEdit;
    edtWhite_->setObjectName(QStringLiteral("edtWhite"));
    edtWhite_->setMaxLength(32);
    cmbTEAI_ = new QComboBox;
    cmbTEAI_->setObjectName(QStringLiteral("cmbTEAI"));
    grid->addWidget(new QLabel(QStringLiteral("先手名")), 1, 0);
    grid->addWidget(edtBlack_, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("後手名")), 2, 0);
    grid->addWidget(edtWhite_, 2, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("手合割")), 3, 0);
    auto* teai = new QHBoxLayout;
    teai->addWidget(cmbTEAI_);
    teai->addStretch(1);
    grid->addLayout(teai, 3, 1, 1, 2);

    // The piece pictures are bitmaps as shipped; the loader reads both kinds.
    const char* labels[5] = {"盤ｲﾒｰｼﾞ", "置台", "背景", "駒", "駒ﾏｽｸ"};
    const char* filters[5] = {"将棋盤木目ｲﾒｰｼﾞ (*.jpg)", "駒置台ｲﾒｰｼﾞ (*.jpg)", "背景ｲﾒｰｼﾞ (*.jpg)",
                              "駒ｲﾒｰｼﾞ (*.bmp *.jpg)", "駒ﾏｽｸｲﾒｰｼﾞ (*.bmp *.jpg)"};
    for (int i = 0; i < 5; ++i) {
        shogiImages_[i] = pathRow(grid, 4 + i, qs(labels[i]), qs(labels[i]), qs(filters[i]));
        shogiImages_[i]->setObjectName(QStringLiteral("Edit%1").arg(6 + i));
    }
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(sheet);
    layout->addLayout(grid);
    layout->addStretch(1);
    return sheet;
}

QWidget* TJOBForm::buildPhraseSheet() {
    auto* sheet = new QWidget;
    treeView01_ = new PhraseTreeWidget(sheet);
    treeView01_->setObjectName(QStringLiteral("TreeView01"));
    treeView01_->onDrop = [this](settings::NodeId dragged, settings::NodeId target) { dropPhrase(dragged, target); };
    connect(treeView01_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) { phraseItemChanged(item); });
    const char* captions[5] = {"新規項目追加", "定型文追加", "編集", "削除", "過去LOAD"};
    auto* tools = new QHBoxLayout;
    for (int i = 0; i < 5; ++i) {
        phraseButtons_[i] = new QPushButton(qs(captions[i]));
        phraseButtons_[i]->setAutoDefault(false);
        tools->addWidget(phraseButtons_[i]);
    }
    tools->addStretch(1);
    connect(phraseButtons_[0], &QPushButton::clicked, this, &TJOBForm::addHeading);
    connect(phraseButtons_[1], &QPushButton::clicked, this, &TJOBForm::addPhrase);
    connect(phraseButtons_[2], &QPushButton::clicked, this, &TJOBForm::editSelected);
    connect(phraseButtons_[3], &QPushButton::clicked, this, &TJOBForm::deleteSelected);
    connect(phraseButtons_[4], &QPushButton::clicked, this, &TJOBForm::loadPastPhrases);
    auto* layout = new QVBoxLayout(sheet);
    layout->addWidget(treeView01_, 1);
    layout->addLayout(tools);
    return sheet;
}

QWidget* TJOBForm::buildChatSheet() {
    auto* sheet = new QWidget;
    auto* grid = new QGridLayout;
    fontEdit_ = new QLineEdit;
    fontEdit_->setObjectName(QStringLiteral("FontEdit"));
    fontEdit_->setReadOnly(true);
    fontButton_ = new QPushButton(QStringLiteral("FONT変更"));
    fontButton_->setAutoDefault(false);
    connect(fontButton_, &QPushButton::clicked, this, &TJOBForm::changeFont);
    grid->addWidget(new QLabel(QStringLiteral("フォント")), 0, 0);
    grid->addWidget(fontEdit_, 0, 1);
    grid->addWidget(fontButton_, 0, 2);
    const char* labels[6] = {"本　文", "時　刻", "名　前", "秘　話", "SYSTEM", "背景色"};
    for (int i = 0; i < 6; ++i) {
        colorBoxes_[i] = new ColorBox;
        colorBoxes_[i]->setObjectName(QStringLiteral("ColorBox%1").arg(i + 1));
        grid->addWidget(new QLabel(qs(labels[i])), 1 + i, 0);
        grid->addWidget(colorBoxes_[i], 1 + i, 1);
    }
    edit2_ = new QLineEdit;
    edit2_->setObjectName(QStringLiteral("Edit2"));
    grid->addWidget(new QLabel(QStringLiteral("Chatアラート文字")), 7, 0);
    grid->addWidget(edit2_, 7, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(sheet);
    layout->addLayout(grid);
    layout->addStretch(1);
    return sheet;
}

void TJOBForm::setColorChooser(ColorChooser chooser) {
    for (ColorBox* box : colorBoxes_) box->setChooser(chooser);
}

// --- Room, administrator, opening ---------------------------------------------------------

void TJOBForm::setRoom(Room room) {
    room_ = room;
    pages_->setTabVisible(static_cast<int>(SettingsPage::Go), room == Room::Go);
    pages_->setTabVisible(static_cast<int>(SettingsPage::Shogi), room == Room::Shogi);
}

void TJOBForm::setAdministrator(bool administrator) {
    administrator_ = administrator;
    pages_->setTabVisible(static_cast<int>(SettingsPage::Admin), administrator);
}

bool TJOBForm::pageShown(SettingsPage p) const { return pages_->isTabVisible(static_cast<int>(p)); }

void TJOBForm::openPage(SettingsPage page) {
    fill();
    if (pageShown(page)) pages_->setCurrentIndex(static_cast<int>(page));
    show();
    raise();
    activateWindow();
}

void TJOBForm::showEvent(QShowEvent* event) {
    if (!centred_) {
        centred_ = true;
        if (QScreen* screen = QApplication::primaryScreen()) {
            QRect area = screen->availableGeometry();
            move(area.center() - rect().center());
        }
    }
    QDialog::showEvent(event);
}

void TJOBForm::closeEvent(QCloseEvent* event) {
    // Closing the window is a cancel: edits are lost.
    QDialog::closeEvent(event);
}

void TJOBForm::fill() {
    const settings::ProgramSettings& v = lobby_.values;
    edit3_->setText(qs(v.igo.path));
    edit1_->setText(qs(v.shougi.path));
    if (auto button = gobanButtonFor(v.igo.goban)) goban_[*button]->setChecked(true);
    handicapBox_->setCurrentIndex(handicapEntryFor(v.igo.oki));
    komiBox_->setCurrentIndex(komiEntryFor(v.igo.komi));
    edit4_->setText(qs(v.igo.imgMoku));
    edit5_->setText(qs(v.igo.imgBack));
    edtBlack_->setText(qs(v.shougi.nameBlack));
    edtWhite_->setText(qs(v.shougi.nameWhite));
    ShogiHandicapList teai = shogiHandicapList(v.shougi.teaiwari);
    cmbTEAI_->clear();
    for (std::size_t i = 0; i < teai.names.size(); ++i) cmbTEAI_->addItem(qs(teai.names[i]), teai.numbers[i]);
    cmbTEAI_->setCurrentIndex(teai.selected);
    const std::string* images[5] = {&v.shougi.imgMoku, &v.shougi.imgOki, &v.shougi.imgBack, &v.shougi.imgKoma01,
                                    &v.shougi.imgKoma02};
    for (int i = 0; i < 5; ++i) shogiImages_[i]->setText(qs(*images[i]));

    for (int i = 0; i < 5; ++i) colorBoxes_[i]->setColor(v.chat.colors[static_cast<std::size_t>(i)]);
    colorBoxes_[5]->setColor(v.chat.chatWindowColor);
    fontEdit_->setText(qs(v.chat.fontName));
    edit2_->setText(qs(v.chat.beepString));

    settings::PhraseRead read = settings::readPhrases(lobby_.phraseBuffer);
    phrases_ = std::move(read.tree);
    phrasesEdited_ = false;
    refreshPhraseView();
    if (read.status == settings::PhraseReadStatus::LevelJump) {
        // The phrases after the broken line are not shown; they are kept as long
        // as the tree is not edited.
        lobby_.showMessage(QStringLiteral("情報"),
                           QStringLiteral("定型文の%1行目の字下げが深すぎるため、それより後は表示していません。\r\n"
                                          "定型文を編集して更新すると、それより後の定型文は失われます。")
                               .arg(read.errorLine));
    }

    refillCommandLog();
}

void TJOBForm::refillCommandLog() {
    if (!commandLogSource_) return;
    memo1_->clear();
    for (const QString& line : commandLogSource_()) appendCommandLog(line);
}

// --- 更　新 and キャンセル -------------------------------------------------------------------

void TJOBForm::save() {
    SettingsEdits e;
    e.goPath = us(edit3_->text());
    e.shogiPath = us(edit1_->text());
    int button = gobanGroup_->checkedId();
    e.goban = kGobanSizes[button >= 0 ? button : 2];
    e.oki = okiForEntry(handicapBox_->currentIndex());
    e.komi = komiForEntry(komiBox_->currentIndex());
    e.goImgMoku = us(edit4_->text());
    e.goImgBack = us(edit5_->text());
    e.nameBlack = us(edtBlack_->text());
    e.nameWhite = us(edtWhite_->text());
    e.teaiwari = cmbTEAI_->currentData().isValid() ? cmbTEAI_->currentData().toInt() : 0;
    e.shogiImgMoku = us(shogiImages_[0]->text());
    e.shogiImgOki = us(shogiImages_[1]->text());
    e.shogiImgBack = us(shogiImages_[2]->text());
    e.shogiImgKoma01 = us(shogiImages_[3]->text());
    e.shogiImgKoma02 = us(shogiImages_[4]->text());
    for (int i = 0; i < 5; ++i) e.colors[static_cast<std::size_t>(i)] = colorBoxes_[i]->color();
    e.chatWindowColor = colorBoxes_[5]->color();
    e.beepString = us(edit2_->text());
    // An untouched tree saves the phrases as they were, including any that a
    // broken line kept out of the tree.
    e.phraseText = phrasesEdited_ ? settings::writePhrases(phrases_) : lobby_.phraseBuffer;

    SaveTarget target;
    target.programFolder = lobby_.programFolder();
    target.room = room_;
    target.administrator = administrator_;
    target.memberSettingsFile = lobby_.memberSettingsFile;
    target.memberId = lobby_.memberId;
    SaveResult result = saveSettings(target, e, lobby_.values, lobby_.phraseBuffer);
    switch (result.status) {
        case SaveStatus::WrongProgramPath:
            showWarning(wrongPathText(room_));
            return;
        case SaveStatus::WriteFailed: {
            // The values are in force for the running lobby; the window stays
            // open so that the member can try again.
            emit settingsSaved();
            QString text = QStringLiteral("次のファイルに書き込めませんでした。");
            for (const auto& file : result.failedFiles) text += QStringLiteral("\r\n") + qs(file.filename().string());
            showWarning(text);
            return;
        }
        case SaveStatus::Saved: break;
    }
    emit settingsSaved();
    hide();
}

void TJOBForm::cancel() { hide(); }

void TJOBForm::showWarning(const QString& text) { lobby_.showMessage(QStringLiteral("警告"), text); }

// --- Browse and font ---------------------------------------------------------------------

void TJOBForm::browse(QLineEdit* edit, const QString& caption, const QString& filter) {
    const QString folder = lobby_.env().programFolder;
    QString chosen = openChooser_ ? openChooser_(caption, folder, filter)
                                  : QFileDialog::getOpenFileName(this, caption, folder, filter);
    if (chosen.isEmpty()) return;
    edit->setText(qs(storedPathFor(lobby_.programFolder(), std::filesystem::path(us(chosen)))));
}

void TJOBForm::changeFont() {
    settings::ChatSettings& chat = lobby_.values.chat;
    QFont current(qs(chat.fontName), chat.fontSize > 0 ? chat.fontSize : 9);
    std::optional<QFont> chosen;
    if (fontChooser_) {
        chosen = fontChooser_(current);
    } else {
        bool ok = false;
        QFont f = QFontDialog::getFont(&ok, current, this, QStringLiteral("フォント"));
        if (ok) chosen = f;
    }
    if (!chosen) return;
    // The dialog offers no style: name and size change, the style bits stay.
    chat.fontName = us(chosen->family());
    if (chosen->pointSize() > 0) chat.fontSize = chosen->pointSize();
    fontEdit_->setText(qs(chat.fontName));
    emit chatFontChanged();
}

// --- The phrase tree -----------------------------------------------------------------------

QTreeWidget* TJOBForm::phraseTree() const { return treeView01_; }

void TJOBForm::refreshPhraseView() {
    // Expanded headings and the selection survive a rebuild.
    std::vector<settings::NodeId> expanded;
    for (int i = 0; i < treeView01_->topLevelItemCount(); ++i)
        if (treeView01_->topLevelItem(i)->isExpanded()) expanded.push_back(nodeOf(treeView01_->topLevelItem(i)));
    settings::NodeId selected = selectedPhrase();

    refreshingPhrases_ = true;
    treeView01_->clear();
    const QIcon folder = ui::lazyStandardIcon(QStyle::SP_DirIcon);
    const QIcon phrase = ui::lazyStandardIcon(QStyle::SP_FileIcon);
    std::function<void(settings::NodeId, QTreeWidgetItem*)> add = [&](settings::NodeId parent, QTreeWidgetItem* into) {
        for (settings::NodeId id : phrases_.children(parent)) {
            const settings::PhraseNode* node = phrases_.node(id);
            auto* item = into ? new QTreeWidgetItem(into) : new QTreeWidgetItem(treeView01_);
            item->setText(0, qs(node->text));
            item->setIcon(0, node->picture == 0 ? folder : phrase);
            item->setData(0, kNodeRole, static_cast<uint>(id));
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
                           Qt::ItemIsDropEnabled);
            add(id, item);
            if (std::find(expanded.begin(), expanded.end(), id) != expanded.end()) item->setExpanded(true);
        }
    };
    add(settings::kNoNode, nullptr);
    refreshingPhrases_ = false;
    if (selected != settings::kNoNode) selectPhrase(selected);
}

void TJOBForm::selectPhrase(settings::NodeId id) {
    for (QTreeWidgetItemIterator it(treeView01_); *it; ++it) {
        if (nodeOf(*it) == id) {
            treeView01_->setCurrentItem(*it);
            return;
        }
    }
}

settings::NodeId TJOBForm::selectedPhrase() const {
    QTreeWidgetItem* item = treeView01_->currentItem();
    return item && item->isSelected() ? nodeOf(item) : settings::kNoNode;
}

void TJOBForm::phraseItemChanged(QTreeWidgetItem* item) {
    if (refreshingPhrases_ || !item) return;
    settings::NodeId id = nodeOf(item);
    phrases_.setText(id, us(item->text(0)));
    phrasesEdited_ = true;
    // A line break typed into a node would split it when read back; the model
    // keeps it on one line, and the view shows what the model keeps.
    const settings::PhraseNode* node = phrases_.node(id);
    if (node && qs(node->text) != item->text(0)) {
        refreshingPhrases_ = true;
        item->setText(0, qs(node->text));
        refreshingPhrases_ = false;
    }
}

void TJOBForm::addHeading() {
    settings::NodeId id = settings::addHeading(phrases_);
    phrasesEdited_ = true;
    refreshPhraseView();
    selectPhrase(id);
    editSelected();
}

void TJOBForm::addPhrase() {
    settings::NodeId selected = selectedPhrase();
    settings::NodeId id = settings::addPhrase(phrases_, selected);
    if (id == settings::kNoNode) return;
    phrasesEdited_ = true;
    refreshPhraseView();
    selectPhrase(id);
    if (QTreeWidgetItem* item = treeView01_->currentItem(); item && item->parent()) item->parent()->setExpanded(true);
}

void TJOBForm::editSelected() {
    if (QTreeWidgetItem* item = treeView01_->currentItem(); item && item->isSelected()) treeView01_->editItem(item, 0);
}

void TJOBForm::deleteSelected() {
    settings::NodeId selected = selectedPhrase();
    if (selected == settings::kNoNode) return;
    phrases_.remove(selected);
    phrasesEdited_ = true;
    refreshPhraseView();
}

void TJOBForm::loadPastPhrases() {
    const QString filter = QStringLiteral("定型文ファイル (*.txt);;All files (*)");
    const QString folder = lobby_.env().programFolder;
    QString chosen = openChooser_ ? openChooser_(QStringLiteral("過去LOAD"), folder, filter)
                                  : QFileDialog::getOpenFileName(this, QStringLiteral("過去LOAD"), folder, filter);
    if (chosen.isEmpty()) return;
    if (QFileInfo(chosen).suffix().isEmpty() && !QFileInfo::exists(chosen)) chosen += QStringLiteral(".txt");
    settings::PastLoad load = settings::loadPastFile(phrases_, std::filesystem::path(us(chosen)));
    if (load.status != settings::PastLoadStatus::Missing) phrasesEdited_ = true;
    refreshPhraseView();
    if (load.status == settings::PastLoadStatus::LevelJump) {
        lobby_.showMessage(QStringLiteral("情報"),
                           QStringLiteral("%1行目の字下げが深すぎるため、それより後は読み込めませんでした。")
                               .arg(load.errorLine));
    } else if (load.status == settings::PastLoadStatus::Unreadable) {
        lobby_.showMessage(QStringLiteral("情報"), QStringLiteral("ファイルを読み込めませんでした。"));
    }
}

bool TJOBForm::dropPhrase(settings::NodeId dragged, settings::NodeId target) {
    if (!settings::dropNode(phrases_, dragged, target)) return false;
    phrasesEdited_ = true;
    refreshPhraseView();
    selectPhrase(dragged);
    if (QTreeWidgetItem* item = treeView01_->currentItem(); item && item->parent()) item->parent()->setExpanded(true);
    return true;
}

// --- The administrator tab -------------------------------------------------------------------

QString TJOBForm::chatInputText() const { return adminLink_.chatInput ? adminLink_.chatInput() : QString(); }

void TJOBForm::sendAdmin(int number) {
    switch (number) {
        case 1: listProcesses(); break;
        case 2: startProgram(); break;
        case 3: stopProgram(); break;
        case 4: listFiles(); break;
        case 5: uploadFile(); break;
        case 6: deleteFile(); break;
        default: break;
    }
}

namespace {

bool sendVia(const TJOBForm::AdminLink& link, const std::optional<std::string>& frame) {
    return frame && link.sendFrame && link.sendFrame(*frame);
}

}  // namespace

void TJOBForm::listProcesses() { sendVia(adminLink_, adminFrame(AdminCommand::Processes, {})); }
void TJOBForm::listFiles() { sendVia(adminLink_, adminFrame(AdminCommand::Files, us(chatInputText()))); }
void TJOBForm::startProgram() { sendVia(adminLink_, adminFrame(AdminCommand::Start, us(chatInputText()))); }
void TJOBForm::stopProgram() { sendVia(adminLink_, adminFrame(AdminCommand::Stop, us(chatInputText()))); }

void TJOBForm::deleteFile() {
    if (sendVia(adminLink_, adminFrame(AdminCommand::Delete, us(chatInputText()))) && adminLink_.clearChatInput)
        adminLink_.clearChatInput();
}

void TJOBForm::uploadFile() {
    const QString filter = QStringLiteral("All files (*)");
    QString chosen = openChooser_ ? openChooser_(QStringLiteral("FileUP"), QString(), filter)
                                  : QFileDialog::getOpenFileName(this, QStringLiteral("FileUP"), QString(), filter);
    if (chosen.isEmpty()) return;
    QFileInfo info(chosen);
    if (!info.isFile()) return;
    const std::string input = us(chatInputText());
    const std::string name = us(info.fileName());
    // The whole frame must fit what a frame may carry.
    const qint64 limit = protocol::kMaxPayload - static_cast<qint64>(input.size() + name.size() * 2 + 1);
    if (info.size() > limit) {
        lobby_.showMessage(QStringLiteral("情報"), QStringLiteral("ファイルが大きすぎるため送れません。"));
        return;
    }
    QFile file(chosen);
    if (!file.open(QIODevice::ReadOnly)) return;
    QByteArray bytes = file.readAll();
    sendVia(adminLink_, putFileFrame(input, name, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
}

bool TJOBForm::receiveServerFile(const std::string& content) {
    // The temporary file goes with this object, whatever the member chooses.
    QTemporaryFile temp(QDir(lobby_.env().tempFolder).filePath(QStringLiteral("TMPXXXXXX")));
    temp.setAutoRemove(true);
    if (!temp.open()) return false;
    if (temp.write(content.data(), static_cast<qint64>(content.size())) != static_cast<qint64>(content.size()) ||
        !temp.flush()) {
        return false;
    }
    const QString filter = QStringLiteral("All files (*)");
    QString target = saveChooser_ ? saveChooser_(QStringLiteral("保存"), QString(), filter)
                                  : QFileDialog::getSaveFileName(this, QStringLiteral("保存"), QString(), filter);
    if (target.isEmpty()) return false;
    if (!temp.seek(0)) return false;
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) return false;
    while (!temp.atEnd()) {
        QByteArray chunk = temp.read(64 * 1024);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

void TJOBForm::appendCommandLog(const QString& commandText) {
    if (!entersCommandLog(us(commandText))) return;
    QString text = commandText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    memo1_->appendPlainText(text);
}

void TJOBForm::revealCommandLog() {
    refillCommandLog();
    memo1_->show();
}

}  // namespace lobby
