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
    auto* sizes = new QGroupBox("路盤", this);
    auto* sizeRow = new QHBoxLayout(sizes);
    size9_ = new QRadioButton("9路", sizes);
    size13_ = new QRadioButton("13路", sizes);
    size19_ = new QRadioButton("19路", sizes);
    for (QRadioButton* b : {size9_, size13_, size19_}) sizeRow->addWidget(b);
    outer->addWidget(sizes);
    auto* form = new QFormLayout();
    black_ = new QLineEdit(this);
    white_ = new QLineEdit(this);
    handicap_ = new QComboBox(this);
    handicap_->addItem("なし");
    for (const char* t : {"２子", "３子", "４子", "５子", "６子", "７子", "８子", "９子"}) handicap_->addItem(t);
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

QRadioButton* TForm3::sizeButton(int lines) const {
    return lines == 9 ? size9_ : lines == 13 ? size13_ : size19_;
}

void TForm3::prepare(int goban, int oki) {
    sizeButton(goban)->setChecked(true);
    handicap_->setCurrentIndex(oki < 1 ? 0 : std::clamp(oki - 1, 0, 8));
}

int TForm3::lines() const { return size9_->isChecked() ? 9 : size13_->isChecked() ? 13 : 19; }
int TForm3::handicap() const { return handicap_->currentIndex() <= 0 ? 0 : handicap_->currentIndex() + 1; }
QString TForm3::blackName() const { return black_->text(); }
QString TForm3::whiteName() const { return white_->text(); }

}  // namespace goui
