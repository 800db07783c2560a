/*
 * Maps between plain integers and the widgets of the shared board-size and handicap choices.
 */
#include "go/gamechoice.h"

#include <QHBoxLayout>
#include <QRadioButton>

#include <algorithm>

namespace goui {

BoardSizeGroup::BoardSizeGroup(QWidget* parent) : QGroupBox(QStringLiteral("路盤"), parent) {
    auto* row = new QHBoxLayout(this);
    size9_ = new QRadioButton(QStringLiteral("9路"), this);
    size13_ = new QRadioButton(QStringLiteral("13路"), this);
    size19_ = new QRadioButton(QStringLiteral("19路"), this);
    for (QRadioButton* b : {size9_, size13_, size19_}) row->addWidget(b);
}

QRadioButton* BoardSizeGroup::button(int lines) const {
    return lines == 9 ? size9_ : lines == 13 ? size13_ : size19_;
}

void BoardSizeGroup::setLines(int lines) { button(lines)->setChecked(true); }

// No checked button reads as 19.
int BoardSizeGroup::lines() const { return size9_->isChecked() ? 9 : size13_->isChecked() ? 13 : 19; }

HandicapList::HandicapList(QWidget* parent) : QComboBox(parent) {
    for (const char* text : {"なし", "２子", "３子", "４子", "５子", "６子", "７子", "８子", "９子"})
        addItem(QString::fromUtf8(text));
}

// Four stones select entry 3; 0 or 1 select entry 0, and anything above 9 selects the last entry.
void HandicapList::setHandicap(int oki) { setCurrentIndex(oki < 1 ? 0 : std::clamp(oki - 1, 0, 8)); }

// Entry 3 reads back as 4; no selection (index −1) reads as 0.
int HandicapList::handicap() const { return currentIndex() <= 0 ? 0 : currentIndex() + 1; }

}  // namespace goui
