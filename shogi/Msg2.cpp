/*
 * Implements the yes/no window. ask sets caption and text, fits the label between 200 and 480
 * pixels, sizes the window to it and shows it activated at the right edge of the work area. Either
 * button hides the window and emits answered; closing it instead emits closedWithoutAnswer.
 */
#include "shogi/Msg2.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "shogi/Msg1.h"

namespace darido {

TfrmMsg2::TfrmMsg2(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmMsg2"));
    setWindowTitle(QStringLiteral("確認"));
    label_ = new ui::WrappedLabel(QString(), this);
    yes_ = new QPushButton(QStringLiteral("はい"), this);
    yes_->setObjectName(QStringLiteral("yesButton"));
    no_ = new QPushButton(QStringLiteral("いいえ"), this);
    no_->setObjectName(QStringLiteral("noButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(yes_);
    buttons->addWidget(no_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_, 1);
    layout->addLayout(buttons);
    // The fixed size makes the window exactly as big as its wrapped text and buttons.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(yes_, &QPushButton::clicked, this, [this] {
        // Hidden before the signal, so a handler that asks again is not undone by a later hide.
        hide();
        emit answered(true);
    });
    connect(no_, &QPushButton::clicked, this, [this] {
        hide();
        emit answered(false);
    });
}

void TfrmMsg2::ask(const QString& caption, const QString& text) {
    setWindowTitle(caption);
    label_->setText(text);
    label_->fitWidth(200, 480);
    adjustSize();
    placeAtRightOfWorkArea(this);
    show();
    raise();
    activateWindow();
}

void TfrmMsg2::closeEvent(QCloseEvent* event) {
    event->accept();
    emit closedWithoutAnswer();
}

}  // namespace darido
