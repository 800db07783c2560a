/*
 * Provides the handicap list shared by the settings dialog and the new-game dialog.
 * fillHandicapList offers handicaps by their engine names with the number as item data, and
 * chosenHandicap reads the choice back by text through the engine's name lookup. The new-game
 * dialog emits a NewGameChoice with names, labels and handicap on 了承 and then accepts.
 */
#include "shogi/New.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "shogi/engine/piece.h"

namespace darido {

namespace {

constexpr int kListed[] = {0, 1, 2, 3, 5, 6, 7};  // 飛香落ち (4) is not offered
constexpr int kNameLength = 32;

QString handicapText(int h) {
    const auto n = shogi::handicapName(h);
    // The engine name comes as UTF-8 bytes of known length, so it is converted with an explicit
    // size.
    return QString::fromUtf8(n.data(), static_cast<qsizetype>(n.size()));
}

}  // namespace

void fillHandicapList(QComboBox* list, int current) {
    list->clear();
    // Each item carries its handicap number as item data, which findData matches below; values
    // from kHandicaps to kOtherHandicap are appended only while they are current.
    for (int h : kListed) list->addItem(handicapText(h), h);
    // A handicap that only records name, or a position of its own, stays on
    // offer while it is the game's, so that confirming keeps the game as it is.
    if (current >= shogi::kHandicaps && current <= shogi::kOtherHandicap) list->addItem(handicapText(current), current);
    // 飛香落ち comes only from records and games; the nearest offered one is 飛車落ち.
    const int shown = current == 4 ? 3 : current;
    const int row = list->findData(shown);
    // A value with no row falls back to the first row, handicap 0.
    list->setCurrentIndex(row >= 0 ? row : 0);
}

int chosenHandicap(const QComboBox* list) {
    // Looked up by the displayed text rather than by item data; an unrecognised name counts as
    // handicap 0.
    const int h = shogi::handicapIndex(list->currentText().toStdString());
    return h >= 0 ? h : 0;
}

TfrmNew::TfrmNew(const QString& blackLabel, const QString& whiteLabel, const QString& blackName,
                 const QString& whiteName, int handicap, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmNew"));
    setWindowTitle(QStringLiteral("新規"));
    blackLabel_ = new QLabel(blackLabel, this);
    whiteLabel_ = new QLabel(whiteLabel, this);
    black_ = new QLineEdit(blackName.left(kNameLength), this);
    white_ = new QLineEdit(whiteName.left(kNameLength), this);
    black_->setMaxLength(kNameLength);
    white_->setMaxLength(kNameLength);
    list_ = new QComboBox(this);
    // Filled before relabel is connected, so the labels passed in are kept until the user changes
    // the handicap.
    fillHandicapList(list_, handicap);
    auto* form = new QFormLayout;
    form->addRow(blackLabel_, black_);
    form->addRow(whiteLabel_, white_);
    form->addRow(new QLabel(QStringLiteral("手合割"), this), list_);
    ok_ = new QPushButton(QStringLiteral("了承"), this);
    cancel_ = new QPushButton(QStringLiteral("キャンセル"), this);
    ok_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    connect(list_, &QComboBox::currentIndexChanged, this, &TfrmNew::relabel);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok_, &QPushButton::clicked, this, [this] {
        NewGameChoice c;
        c.handicap = chosenHandicap(list_);
        c.blackName = black_->text();
        c.whiteName = white_->text();
        c.blackLabel = blackLabel_->text();
        c.whiteLabel = whiteLabel_->text();
        emit chosen(c);
        accept();
    });
}

void TfrmNew::relabel() {
    const bool even = chosenHandicap(list_) == 0;
    blackLabel_->setText(even ? QStringLiteral("先手") : QStringLiteral("下手"));
    whiteLabel_->setText(even ? QStringLiteral("後手") : QStringLiteral("上手"));
}

}  // namespace darido
