/*
 * Builds the floating player panel that both board programs share. Each panel owns two
 * PanelPicture layers, one per layout, and each layer paints its bitmap, or a fallback colour when
 * there is none. Labels sit on top of the layers and let mouse presses through. The constructor
 * fills the labels from per-game starting texts and shows the full layout. Every text setter
 * refits the label's font afterwards. A left-button drag anywhere moves the window, and the drop
 * point is stored and announced through positionStored. A key press, or the panel appearing, hands
 * the focus to the focus target window.
 */
#include "boardui/playerpanel.h"

#include "shared/ui/imagefile.h"

#include <QDir>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace boardui {

namespace {

// Starting texts of one panel: the full layout's name line, its info lines and which of those are
// shown, and the compact layout's two lines.
struct DesignTexts {
    const char* name;
    const char* info[PlayerPanel::kInfoLines];
    bool infoVisible[PlayerPanel::kInfoLines];
    const char* compactName;
    const char* summary;
};

// Go shows all three info lines. Shogi shows only the elapsed-time line at first, and its compact
// summary starts as the elapsed time rather than "---". Any side other than 0 gets the second
// player's texts.
DesignTexts designTexts(BoardGame game, int side) {
    if (game == BoardGame::Go)
        return {side == 0 ? "黒 ： ---" : "白 ： ---",
                {"時間 00:00:00", "考慮回数 0回", "ｱｹﾞ石：0"},
                {true, true, true},
                "---",
                "---"};
    return {side == 0 ? "先手 ： ---" : "後手 ： ---",
            {"経過時間 00:00:00", "考慮回数 0回", "残り時間 00:00:00"},
            {true, false, false},
            "---",
            "経過時間 00:00:00"};
}

QImage loadPicture(const QString& programFolder, const char* name) {
    // With no program folder there is no picture, so the layout paints its plain fallback colour.
    if (programFolder.isEmpty()) return {};
    return ui::readImageFile(QDir(programFolder).filePath(QString::fromLatin1(name)));
}

}  // namespace

// ---------------------------------------------------------------- PanelPicture

PanelPicture::PanelPicture(QSize size, QColor fallback, QWidget* parent) : QWidget(parent), fallback_(fallback) {
    // A fixed size keeps each layer exactly the size of its layout, whatever picture it is given.
    setFixedSize(size);
    // Presses on the picture and its labels belong to the panel (dragging).
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PanelPicture::setPicture(const QImage& picture) {
    picture_ = picture;
    // The new picture shows only after the repaint that update() schedules.
    update();
}

void PanelPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // drawImage into rect() scales a picture of any other size to the layer.
    if (picture_.isNull())
        p.fillRect(rect(), fallback_);
    else
        p.drawImage(rect(), picture_);
}

// ---------------------------------------------------------------- PlayerPanel

PlayerPanel::PlayerPanel(BoardGame game, int side, const QString& programFolder, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    // Showing the panel does not take activation from the main window. Keystrokes that still reach
    // it are passed on by keyPressEvent.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // An alpha of 200 gives an opacity of 200/255, about 0.78.
    setWindowOpacity(kAlpha / 255.0);
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    // This 12-pixel size is the size fitText returns to before shrinking any label.
    font.setPixelSize(12);
    setFont(font);

    // Any side but 0 takes the second player's pictures.
    const bool white = side != 0;
    full_ = new PanelPicture(kFullSize, QColor(244, 238, 222), this);
    full_->setObjectName(QStringLiteral("fullLayout"));
    full_->setPicture(loadPicture(programFolder, white ? "Img/WPanelL.bmp" : "Img/BPanelL.bmp"));
    compactLayout_ = new PanelPicture(kCompactSize, QColor(40, 40, 48), this);
    compactLayout_->setObjectName(QStringLiteral("compactLayout"));
    compactLayout_->setPicture(loadPicture(programFolder, white ? "Img/WPanelS.bmp" : "Img/BPanelS.bmp"));

    const DesignTexts d = designTexts(game, side);
    const QColor ink(0, 0, 0), paper(255, 255, 255);
    fullName_ = addLabel(full_, QRect(7, 3, 144, 16), QString::fromUtf8(d.name), ink);
    for (int i = 0; i < kInfoLines; ++i) {
        // Info line i sits at y = 27 + 20*i, that is 27, 47 and 67, each 16 high, inside the
        // 90-pixel-high full layout.
        info_[i] = addLabel(full_, QRect(10, 27 + 20 * i, 168, 16), QString::fromUtf8(d.info[i]), ink);
        info_[i]->setVisible(d.infoVisible[i]);
    }
    // The compact name is drawn in white on the compact layout, whose fallback colour is dark.
    compactName_ = addLabel(compactLayout_, QRect(5, 1, 154, 14), QString::fromUtf8(d.compactName), paper);
    summary_ = addLabel(compactLayout_, QRect(5, 15, 168, 14), QString::fromUtf8(d.summary), ink);

    // This shows the full layout and also gives the window its fixed size, which nothing earlier
    // in the constructor sets.
    setChangeFLG(false);
}

// A text wider than its label gets a smaller font (down to 9 pixels) rather than
// losing its end: the Japanese fonts here are wider than the ones the panel
// sizes were made for.
void PlayerPanel::fitText(QLabel* label) {
    // The font restarts from the panel's pixel size on every call, so a label whose text got
    // shorter grows back. The label's other attributes, such as bold from setToMove, are kept.
    // Example: a 12-pixel text 170 pixels wide in the 144-pixel name label loses one pixel at a
    // time until it fits or reaches 9.
    QFont f = label->font();
    f.setPixelSize(font().pixelSize());
    while (f.pixelSize() > 9 && QFontMetrics(f).horizontalAdvance(label->text()) > label->width())
        f.setPixelSize(f.pixelSize() - 1);
    label->setFont(f);
}

QLabel* PlayerPanel::addLabel(QWidget* into, QRect geometry, const QString& text, QColor colour) {
    auto* label = new QLabel(text, into);
    label->setGeometry(geometry);
    // Presses go through the label to the panel, which drags the window.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fitText(label);
    return label;
}

void PlayerPanel::setChangeFLG(bool compact) {
    compact_ = compact;
    compactLayout_->setVisible(compact);
    full_->setVisible(!compact);
    // The window takes the size of the layout shown: 184×90 for full, 177×30 for compact.
    setFixedSize(compact ? kCompactSize : kFullSize);
}

void PlayerPanel::setNameLine(const QString& text) {
    fullName_->setText(text);
    // Both labels are refitted separately because they differ in width (144 and 154 pixels).
    compactName_->setText(text);
    fitText(fullName_);
    fitText(compactName_);
}

QString PlayerPanel::nameLine() const { return fullName_->text(); }

void PlayerPanel::setCompactNameLine(const QString& text) {
    compactName_->setText(text);
    fitText(compactName_);
}

QString PlayerPanel::compactNameLine() const { return compactName_->text(); }

QLabel* PlayerPanel::infoLabel(int line) const {
    // Any other line gives null, so the info setters do nothing and the getters return an empty
    // text or false.
    return line >= 0 && line < kInfoLines ? info_[line] : nullptr;
}

void PlayerPanel::setInfoLine(int line, const QString& text) {
    if (QLabel* l = infoLabel(line)) {
        l->setText(text);
        fitText(l);
    }
}

QString PlayerPanel::infoLine(int line) const {
    const QLabel* l = infoLabel(line);
    return l ? l->text() : QString();
}

void PlayerPanel::setInfoVisible(int line, bool visible) {
    if (QLabel* l = infoLabel(line)) l->setVisible(visible);
}

bool PlayerPanel::infoVisible(int line) const {
    const QLabel* l = infoLabel(line);
    // isHidden reports the line's own flag, so the answer stays right while the full layout or the
    // whole window is hidden.
    return l && !l->isHidden();
}

void PlayerPanel::setSummary(const QString& text) {
    summary_->setText(text);
    fitText(summary_);
}

QString PlayerPanel::summary() const { return summary_->text(); }

void PlayerPanel::setToMove(bool toMove) {
    toMove_ = toMove;
    for (QLabel* l : {fullName_, compactName_}) {
        QFont f = l->font();
        f.setBold(toMove);
        l->setFont(f);
        // Bold text is wider, so the font is refitted after the change.
        fitText(l);
    }
}

void PlayerPanel::placeAt(QPoint topLeft) {
    saved_ = topLeft;
    placed_ = true;
    move(topLeft);
}

const QImage& PlayerPanel::fullPicture() const { return full_->picture(); }

const QImage& PlayerPanel::compactPicture() const { return compactLayout_->picture(); }

void PlayerPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    // Global coordinates stay valid while the window moves under the mouse.
    dragFrom_ = event->globalPosition().toPoint();
    event->accept();
}

void PlayerPanel::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint now = event->globalPosition().toPoint();
    // The window moves by the mouse's change since the last event, and dragFrom_ is taken anew
    // each time. Example: pressed at (500,300) and moved to (510,295), the panel moves by (10,-5).
    move(pos() + (now - dragFrom_));
    dragFrom_ = now;
    event->accept();
}

void PlayerPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    dragging_ = false;
    // The saved position changes only when the drag ends, not on every move.
    saved_ = pos();
    placed_ = true;
    update();
    emit positionStored(saved_);
}

void PlayerPanel::keyPressEvent(QKeyEvent* event) {
    // The key is consumed here and never reaches the panel's labels.
    event->accept();
    giveFocusAway();
}

void PlayerPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    update();
    // After the window system has activated the new window, not before.
    QMetaObject::invokeMethod(this, &PlayerPanel::giveFocusAway, Qt::QueuedConnection);
}

void PlayerPanel::giveFocusAway() {
    // A target that was never set, or has since been deleted, leaves the QPointer null, and the
    // focus stays where it is.
    if (!focusTarget_) return;
    focusTarget_->activateWindow();
    focusTarget_->setFocus(Qt::OtherFocusReason);
}

void markSideToMove(PlayerPanel& toMove, PlayerPanel& other) {
    toMove.setToMove(true);
    other.setToMove(false);
}

QPoint keepOnScreen(QPoint saved, QSize panel, QSize screen) {
    int x = std::max(0, saved.x()), y = std::max(0, saved.y());
    // These edge checks run after negative coordinates became 0. Example: saved (-5,700), panel
    // 184×90, screen 1024×768 gives x 0, and since 700+90 > 768, y becomes 678.
    if (x + panel.width() > screen.width()) x = screen.width() - panel.width();
    if (y + panel.height() > screen.height()) y = screen.height() - panel.height();
    return {x, y};
}

}  // namespace boardui
