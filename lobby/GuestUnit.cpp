/*
 * Validates a guest handle name and drives the guest registration window. checkGuestName walks the
 * UTF-8 name one character at a time and returns the first refusal it finds: empty, undecodable,
 * control character, or no exact Shift-JIS round trip. Only after every character passes does it
 * check the Shift-JIS byte width. TGuestForm::refuseName turns a refusal into a message and a
 * selection in the name field. OK takes two presses: the first shows the confirmation panel over
 * the form, and the second hands the name and rank codes to the login window's guest registration
 * and closes the form.
 */
#include "lobby/GuestUnit.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>

#include <cstdio>

#include "lobby/LOGIN.h"
#include "lobby/credentials.h"
#include "lobby/lobbyapp.h"
#include "lobby/messageUnit.h"
#include "shared/protocol/memberrecord.h"
#include "shared/text/sjis.h"

namespace lobby {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Gives the text of the selected row, or of row `unselected` when the list has no current row or
// its current item is not selected.
QString itemText(const QListWidget* list, int unselected, std::string (*item)(int)) {
    int row = list->currentRow();
    if (row < 0 || !list->currentItem()->isSelected()) row = unselected;
    return qs(item(row));
}

// Gives the row index of the selected rank, or -1 when nothing is selected; that -1 is what
// goRankCode and shogiRankCode then receive.
int selectedIndex(const QListWidget* list) {
    int row = list->currentRow();
    return row >= 0 && list->currentItem()->isSelected() ? row : -1;
}

// Formats the first code point as "U+" and at least four hex digits, so a tab byte gives "U+0009";
// an empty input gives "U+0000".
std::string codePointText(std::string_view character) {
    const QString q = QString::fromUtf8(character.data(), static_cast<qsizetype>(character.size()));
    const char32_t c = q.isEmpty() ? 0 : q.toUcs4().value(0);
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

}  // namespace

std::size_t guestNameByteLimit() { return protocol::member_layout::kNameWidth - 1; }

// Checks run in a fixed order and stop at the first refusal: emptiness first, then undecodable
// bytes, control characters and the round trip for each character, and the total byte width last.
std::optional<GuestNameRefusal> checkGuestName(std::string_view name) {
    GuestNameRefusal refusal;
    if (name.empty()) {
        refusal.message = "名前を入力して下さい！";
        return refusal;
    }
    // offset counts characters, not bytes: it advances once per pass while i advances by the byte
    // length, so in "aé!" the "!" is at offset 2 though at byte 3.
    std::size_t offset = 0;
    for (std::size_t i = 0; i < name.size(); ++offset) {
        const std::size_t length = sjis::utf8SequenceLength(name, i);
        // A zero length means the bytes at i do not start a valid UTF-8 sequence; with no
        // character to show, "?" stands in the refusal and the scan stops there.
        if (length == 0) {
            refusal.reason = GuestNameRefusal::Reason::Unmappable;
            refusal.character.assign(1, '?');
            refusal.offset = offset;
            refusal.message = "ハンドルネームに使えない文字が含まれています。";
            return refusal;
        }
        const std::string_view character = name.substr(i, length);
        i += length;
        const unsigned char first = static_cast<unsigned char>(character.front());
        // Only single-byte C0 controls and DEL are caught here; multi-byte characters go on to the
        // round trip test.
        if (length == 1 && (first < 0x20 || first == 0x7F)) {
            refusal.reason = GuestNameRefusal::Reason::Control;
            refusal.character = std::string(character);
            refusal.offset = offset;
            refusal.message = "ハンドルネームに使えない制御文字（";
            refusal.message += codePointText(character);
            refusal.message += "）が含まれています。";
            return refusal;
        }
        // A character without a Shift-JIS form, or one that comes back as another
        // character, would register a name other than the one typed.
        if (sjis::toUtf8(sjis::fromUtf8(character)) != character) {
            refusal.reason = GuestNameRefusal::Reason::Unmappable;
            refusal.character = std::string(character);
            refusal.offset = offset;
            refusal.message = "ハンドルネームに使えない文字「";
            refusal.message += character;
            refusal.message += "」（";
            refusal.message += codePointText(character);
            refusal.message += "）が含まれています。\n別の文字に置き換えてください。";
            return refusal;
        }
    }
    // Width is measured on the whole name in Shift-JIS bytes, where a full-width character takes
    // two, so the message quotes half the byte limit as full-width characters, rounded down when
    // the limit is odd.
    const std::size_t bytes = sjis::byteWidth(name);
    if (bytes > guestNameByteLimit()) {
        refusal.reason = GuestNameRefusal::Reason::TooLong;
        refusal.bytes = bytes;
        refusal.message = "ハンドルネームが長すぎます。\n全角";
        refusal.message += std::to_string(guestNameByteLimit() / 2);
        refusal.message += "文字（半角";
        refusal.message += std::to_string(guestNameByteLimit());
        refusal.message += "文字）までにしてください。";
        return refusal;
    }
    return std::nullopt;
}

// The window has a fixed size and every widget sits at a fixed position; the name field's limit of
// 28 counts UTF-16 units, so the byte limit is enforced separately by checkGuestName on OK.
TGuestForm::TGuestForm(Lobby& lobby) : lobby_(lobby) {
    setWindowTitle(QStringLiteral("ゲスト登録"));
    setFixedSize(440, 268);

    auto* nameLabel = new QLabel(QStringLiteral("ハンドルネーム"), this);
    nameLabel->setGeometry(14, 14, 100, 22);
    nameEdit_ = new QLineEdit(this);
    nameEdit_->setObjectName(QStringLiteral("nameField"));
    nameEdit_->setMaxLength(28);
    nameEdit_->setGeometry(118, 14, 190, 24);

    auto* goLabel = new QLabel(QStringLiteral("囲碁段級位"), this);
    goLabel->setGeometry(14, 46, 120, 20);
    goList_ = new QListWidget(this);
    goList_->setObjectName(QStringLiteral("goRanks"));
    goList_->setGeometry(14, 66, 140, 100);
    // Every rank is one short line in the same font: the first item's size is
    // every item's, and the list need not lay out each text to show the window.
    goList_->setUniformItemSizes(true);
    for (int i = 0; i < kGoRankCount; ++i) goList_->addItem(qs(goRankItem(i)));

    auto* shogiLabel = new QLabel(QStringLiteral("将棋段級位"), this);
    shogiLabel->setGeometry(168, 46, 120, 20);
    shogiList_ = new QListWidget(this);
    shogiList_->setObjectName(QStringLiteral("shogiRanks"));
    shogiList_->setGeometry(168, 66, 140, 100);
    shogiList_->setUniformItemSizes(true);
    for (int i = 0; i < kShogiRankCount; ++i) shogiList_->addItem(qs(shogiRankItem(i)));

    okButton_ = new QPushButton(QStringLiteral("ＯＫ"), this);
    okButton_->setGeometry(330, 66, 96, 30);
    cancelButton_ = new QPushButton(QStringLiteral("キャンセル"), this);
    cancelButton_->setGeometry(330, 104, 96, 30);

    // The confirmation panel is a child label that starts hidden; its visibility is the state that
    // tells OK and Cancel which of their two steps they are in.
    confirm_ = new QLabel(this);
    confirm_->setObjectName(QStringLiteral("confirmationPanel"));
    confirm_->setAutoFillBackground(true);
    confirm_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    confirm_->setMargin(10);
    confirm_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    confirm_->resize(316, 170);
    confirm_->hide();

    connect(okButton_, &QPushButton::clicked, this, &TGuestForm::okClicked);
    connect(cancelButton_, &QPushButton::clicked, this, &TGuestForm::cancelClicked);
    // Return moves focus from stop to stop: the name field sends it to the Go list, and
    // eventFilter carries it from each list to the next, ending at OK.
    connect(nameEdit_, &QLineEdit::returnPressed, goList_, [this] { goList_->setFocus(); });
    goList_->installEventFilter(this);
    shogiList_->installEventFilter(this);
    setTabOrder(nameEdit_, goList_);
    setTabOrder(goList_, shogiList_);
    setTabOrder(shogiList_, okButton_);
    setTabOrder(okButton_, cancelButton_);
    // The login window signals a failed guest registration, and that signal reopens this form.
    connect(lobby_.loginForm(), &TLOGINForm::guestRegistrationFailed, this, &TGuestForm::registrationFailed);
}

// Return and Enter on the two rank lists are consumed to move focus; every other event, and every
// other watched object, goes to the base filter.
bool TGuestForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == goList_) {
                shogiList_->setFocus();
                return true;
            }
            if (watched == shogiList_) {
                okButton_->setFocus();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TGuestForm::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // The notice is drawn in red over the base painting on every repaint, 17 pixels per line from
    // y 174, each line in a 20-pixel band running to the window's right edge.
    QPainter painter(this);
    QFont font(QStringLiteral("ＭＳ ゴシック"));
    font.setPointSize(11);
    painter.setFont(font);
    painter.setPen(Qt::red);
    // The notice sits at fixed places below the lists; y is the top of each line.
    auto line = [&](int x, int y, const QString& text) {
        painter.drawText(QRect(x, y, width() - x, 20), Qt::AlignLeft | Qt::AlignTop, text);
    };
    line(14, 174, QStringLiteral("●注意：段級位に相違があると当社が判断した場合、"));
    line(74, 191, QStringLiteral("段級位の変更、もしくは接続の拒否を行う"));
    line(74, 208, QStringLiteral("場合がございます。あらかじめご了承ください。"));
    line(74, 225, QStringLiteral("また、何も選択していない状態では10級に"));
    line(74, 242, QStringLiteral("認定されます。"));
}

// Returns false without side effects when the name passes. Otherwise it hides any open
// confirmation so the next OK starts again at the first step, shows the message and returns true.
bool TGuestForm::refuseName(const QString& name) {
    const std::optional<GuestNameRefusal> refusal = checkGuestName(name.toStdString());
    if (!refusal) return false;
    confirm_->hide();
    lobby_.showMessage(QStringLiteral("注意"), qs(refusal->message));
    nameEdit_->setFocus();
    if (!refusal->character.empty()) {
        // Select the refused character in the field, counted in UTF-16 units.
        const QString typed = nameEdit_->text();
        qsizetype start = 0;  // the blanks trimmed off the front
        while (start < typed.size() && typed[start].isSpace()) ++start;
        // The field holds untrimmed text while `name` is trimmed, so leading blanks are counted
        // first; then each earlier character adds one UTF-16 unit, or two for a surrogate pair.
        // For example, field "  a😀b" with "b" refused at offset 2 gives start 2 + 1 + 2 = 5.
        const QList<uint> chars = name.toUcs4();
        for (std::size_t i = 0; i < refusal->offset && i < static_cast<std::size_t>(chars.size()); ++i)
            start += QChar::requiresSurrogates(chars[static_cast<qsizetype>(i)]) ? 2 : 1;
        // The selection length is the refused character's UTF-16 length, which is one for the "?"
        // of undecodable input.
        nameEdit_->setSelection(static_cast<int>(start), static_cast<int>(qs(refusal->character).size()));
    }
    return true;
}

void TGuestForm::registrationFailed() {
    // The messages of the failure stay; the name stays in the field for correcting.
    confirm_->hide();
    // Showing, raising and activating together bring the form back in front after close() hid it
    // on the second OK.
    show();
    raise();
    activateWindow();
    nameEdit_->setFocus();
    nameEdit_->selectAll();
}

void TGuestForm::okClicked() {
    // The trimmed name is checked on both presses; a refusal hides the panel, so the two-step
    // sequence restarts.
    const QString name = nameEdit_->text().trimmed();
    if (refuseName(name)) return;
    if (!confirm_->isVisible()) {
        confirm_->move(0, 0);
        QString text = qs(guestConfirmation(name.toStdString(),
                                            itemText(goList_, kGoRankUnselected, goRankItem).toStdString(),
                                            itemText(shogiList_, kShogiRankUnselected, shogiRankItem).toStdString()));
        // guestConfirmation's CRLF line ends are turned into plain LF for the label.
        confirm_->setText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        confirm_->show();
        confirm_->raise();
        return;
    }
    // On the second press the selected indexes, or -1 when none, become rank codes, and closing
    // the form also closes the lobby's message windows through closeEvent.
    lobby_.loginForm()->startGuestRegistration(name, qs(goRankCode(selectedIndex(goList_))),
                                               qs(shogiRankCode(selectedIndex(shogiList_))));
    close();
}

void TGuestForm::cancelClicked() {
    // Cancel with the panel open only backs out of the confirmation; with no panel it ends the
    // whole program.
    if (confirm_->isVisible()) {
        confirm_->hide();
        return;
    }
    lobby_.endProgram();
}

void TGuestForm::closeEvent(QCloseEvent* event) {
    // Every close of the form, including the one after a confirmed OK, first closes the lobby's
    // message windows.
    lobby_.messages().closeAll();
    QWidget::closeEvent(event);
}

}  // namespace lobby
