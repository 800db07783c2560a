/*
 * Offers to reconnect a lost room connection or to give it up. pressed_ and the connect button's
 * enabled state act together as a one-press guard: connectClicked sets them, and showEvent or
 * enableConnect clears them. Cancelling hands control back to the login window and closes both the
 * room window and this one.
 */
#include "lobby/GOIDPASS.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "lobby/CUnit.h"
#include "lobby/GameSelectUnit.h"
#include "lobby/LOGIN.h"
#include "lobby/lobbyapp.h"
#include "shared/ui/sound.h"

namespace lobby {

TIDPASSForm::TIDPASSForm(Lobby& lobby) : lobby_(lobby) {
    setWindowTitle(QStringLiteral("サーバ接続"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    label_ = new QLabel(this);
    label_->setAlignment(Qt::AlignCenter);
    label_->setMinimumWidth(300);
    connectButton_ = new QPushButton(QStringLiteral("接続"), this);
    cancelButton_ = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 14);
    layout->setSpacing(16);
    layout->addWidget(label_);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(connectButton_);
    row->addWidget(cancelButton_);
    row->addStretch();
    layout->addLayout(row);
    connect(connectButton_, &QPushButton::clicked, this, &TIDPASSForm::connectClicked);
    connect(cancelButton_, &QPushButton::clicked, this, &TIDPASSForm::cancelClicked);
}

void TIDPASSForm::showWithText(const QString& text) {
    label_->setText(text);
    show();
    raise();
}

void TIDPASSForm::enableConnect() {
    // The attempt is over (failed or closed): the next press tries again, even
    // though the window stayed on screen and was not shown anew.
    connectButton_->setEnabled(true);
    pressed_ = false;
}

// Each showing plays the message sound and resets the guard, so a fresh attempt is always
// possible.
void TIDPASSForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    lobby_.sound().play(lobby_.messageSoundFile());
    connectButton_->setEnabled(true);
    pressed_ = false;
}

void TIDPASSForm::connectClicked() {
    // A second press during an attempt is dropped here, even if it arrives before the disabled
    // button stops it.
    if (pressed_) return;
    pressed_ = true;
    connectButton_->setEnabled(false);
    lobby_.chatForm()->connectRoom();
}

// The login window is shown first, then room selection is hidden and the room window closed.
void TIDPASSForm::cancelClicked() {
    lobby_.loginForm()->show();
    lobby_.roomSelectForm()->hide();
    lobby_.chatForm()->close();
    close();
}

}  // namespace lobby
