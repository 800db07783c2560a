/*
 * Lets the member choose between wishing to play and refusing games, and sends the choice through
 * the room window's announceStatus. openFor sets the radio buttons from the current status before
 * showing the window; 設定 announces and hides, and 取消し only hides.
 */
#include "lobby/ChangeStatus.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "lobby/CUnit.h"
#include "lobby/lobbyapp.h"

namespace lobby {

TChangeST::TChangeST(Lobby& lobby) : lobby_(lobby) {
    setWindowTitle(QStringLiteral("状態変更"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    auto* box = new QGroupBox(this);
    wish_ = new QRadioButton(QStringLiteral("対局希望"), box);
    refuse_ = new QRadioButton(QStringLiteral("対局拒否"), box);
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(wish_);
    boxLayout->addWidget(refuse_);
    setButton_ = new QPushButton(QStringLiteral("設定"), this);
    cancelButton_ = new QPushButton(QStringLiteral("取消し"), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    auto* row = new QHBoxLayout;
    row->addWidget(setButton_);
    row->addWidget(cancelButton_);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Anything other than a checked 対局希望 is announced as refusing, including the case where
    // neither button is checked.
    connect(setButton_, &QPushButton::clicked, this, [this] {
        lobby_.chatForm()->announceStatus(wish_->isChecked() ? protocol::kStatusWishing : protocol::kStatusRefusing);
        hide();
    });
    connect(cancelButton_, &QPushButton::clicked, this, &QWidget::hide);
}

bool TChangeST::openFor(std::int32_t ownStatus) {
    switch (ownStatus) {
        case protocol::kStatusRefusing:
            wish_->setEnabled(true);
            refuse_->setEnabled(true);
            refuse_->setChecked(true);
            break;
        case protocol::kStatusWishing:
            wish_->setEnabled(true);
            refuse_->setEnabled(true);
            wish_->setChecked(true);
            break;
        // While playing, both buttons are disabled and their checked state is left as it was.
        case protocol::kStatusPlaying:
            wish_->setEnabled(false);
            refuse_->setEnabled(false);
            break;
        // An unknown status returns false without showing the window.
        default:
            return false;
    }
    show();
    raise();
    return true;
}

}  // namespace lobby
