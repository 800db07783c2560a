/*
 * Implements the notice window. showMessage sets and sizes the wrapped text, clears any deferred
 * replies and shows the window at the right edge of the work area, so setDeferredReplies must come
 * after showMessage. OK emits each non-empty reply, then hides and emits okPressed.
 */
#include "shogi/Msg1.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace darido {

void placeAtRightOfWorkArea(QWidget* w) {
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    // Uses the larger of hint and current size, so a window not yet laid out is still placed by
    // its full size.
    const QSize size = w->sizeHint().expandedTo(w->size());
    // Example: area top 0 and height 1040 with a window 200 tall gives y = 420.
    w->move(area.right() - size.width() - 2, area.top() + (area.height() - size.height()) / 2);
}

TfrmMsg1::TfrmMsg1(const QString& caption, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmMsg1"));
    setWindowTitle(caption);
    label_ = new ui::WrappedLabel(QString(), this);
    label_->setObjectName(QStringLiteral("Label1"));
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("okButton"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_, 1);
    layout->addWidget(ok_, 0, Qt::AlignHCenter);
    // The window takes exactly the size its text needs: no line is ever cut.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(ok_, &QPushButton::clicked, this, &TfrmMsg1::okClicked);
}

void TfrmMsg1::showMessage(const QString& text) {
    label_->setText(text);
    label_->fitWidth(240, 480);
    replies_[0].clear();
    replies_[1].clear();
    adjustSize();
    placeAtRightEdge();
    show();
    raise();
    repaint();
}

void TfrmMsg1::setDeferredReplies(const QString& first, const QString& second) {
    replies_[0] = first;
    replies_[1] = second;
}

void TfrmMsg1::okClicked() {
    for (QString& r : replies_) {
        if (!r.isEmpty()) emit sendRequested(r);
        // Each reply is cleared once sent, so a second OK sends nothing.
        r.clear();
    }
    hide();
    emit okPressed();
}

void TfrmMsg1::placeAtRightEdge() { placeAtRightOfWorkArea(this); }

}  // namespace darido
