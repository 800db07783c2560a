/*
 * Builds the disconnection window, which stays on top of other windows: a wrapping label above a
 * centred claim button, and a click on that button is passed on as the claimed signal. showText
 * sets the message, fits the window to it, centres it over the parent's frame and shows it.
 * closeEvent turns down every close request, so only the owning code can take the window away.
 */
#include "shogi/RWAIT.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace darido {

TNetWaitForm::TNetWaitForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("NetWaitForm"));
    setWindowTitle(QStringLiteral("選択"));
    label_ = new ui::WrappedLabel(QString(), this);
    claim_ = new QPushButton(QStringLiteral("待つのを止め勝利を宣言"), this);
    claim_->setObjectName(QStringLiteral("claimButton"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_, 1);
    layout->addWidget(claim_, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(claim_, &QPushButton::clicked, this, &TNetWaitForm::claimed);
}

void TNetWaitForm::showText(const QString& text) {
    label_->setText(text);
    label_->fitWidth(240, 480);
    adjustSize();
    if (QWidget* owner = parentWidget()) {
        const QRect g = owner->frameGeometry();
        move(g.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
}

void TNetWaitForm::closeEvent(QCloseEvent* event) {
    // Waiting ends only by the opponent's return or by the claim.
    event->ignore();
}

}  // namespace darido
