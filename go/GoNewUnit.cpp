/*
 * Builds the new-game dialog: a board-size group on top, a form with the two name fields and the
 * handicap list, and 決定 and 取消し buttons that accept or reject. Callers preset it with prepare()
 * before exec() and read lines(), handicap() and the names once it is accepted. Every getter reads
 * the child widgets, so the values are whatever is shown at the time of the call.
 */
#include "go/GoNewUnit.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

namespace goui {

TForm3::TForm3(QWidget* parent) : QDialog(parent) {
    setObjectName("TForm3");
    setWindowTitle("新規");
    auto* outer = new QVBoxLayout(this);
    sizes_ = new BoardSizeGroup(this);
    outer->addWidget(sizes_);
    auto* form = new QFormLayout();
    black_ = new QLineEdit(this);
    white_ = new QLineEdit(this);
    handicap_ = new HandicapList(this);
    form->addRow("BLACK", black_);
    form->addRow("WHITE", white_);
    form->addRow("置き石", handicap_);
    outer->addLayout(form);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    decide_ = new QPushButton("決定", this);
    decide_->setObjectName("decideButton");
    auto* cancel = new QPushButton("取消し", this);
    buttons->addWidget(decide_);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    connect(decide_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Hands out the size group's button for that line count; which counts have a button is up to
// BoardSizeGroup.
QRadioButton* TForm3::sizeButton(int lines) const { return sizes_->button(lines); }

// Only forwards to the two widgets; how each value maps to a button or list entry is theirs to
// decide.
void TForm3::prepare(int goban, int oki) {
    sizes_->setLines(goban);
    handicap_->setHandicap(oki);
}

int TForm3::lines() const { return sizes_->lines(); }
int TForm3::handicap() const { return handicap_->handicap(); }
QString TForm3::blackName() const { return black_->text(); }
QString TForm3::whiteName() const { return white_->text(); }

}  // namespace goui
