/*
 * Implements the three-choice window, whose label is fitted between 240 and 480 pixels. Each
 * button emits chosen with its index, which follows the Choice enum order. Unlike the other
 * message windows, pressing a button does not hide it.
 */
#include "shogi/Msg3.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace darido {

TfrmMsg3::TfrmMsg3(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmMsg3"));
    setWindowTitle(QStringLiteral("確認"));
    label_ = new ui::WrappedLabel(QString(), this);
    const QString names[3] = {QStringLiteral("やり直し"), QStringLiteral("引分"), QStringLiteral("継続")};
    auto* row = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        buttons_[i] = new QPushButton(names[i], this);
        row->addWidget(buttons_[i]);
        // i is captured by value, so each button reports its own index.
        connect(buttons_[i], &QPushButton::clicked, this, [this, i] { emit chosen(i); });
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_, 1);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TfrmMsg3::ask(const QString& caption, const QString& text) {
    setWindowTitle(caption);
    label_->setText(text);
    label_->fitWidth(240, 480);
    adjustSize();
    // Centred over the parent's frame; with no parent the window keeps its position.
    if (QWidget* owner = parentWidget()) {
        const QRect g = owner->frameGeometry();
        move(g.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
}

void TfrmMsg3::setButtons(const std::array<bool, 3>& enabled, int focus) {
    for (int i = 0; i < 3; ++i) buttons_[i]->setEnabled(enabled[static_cast<std::size_t>(i)]);
    // Focus moves only to an enabled button with index 0 to 2; otherwise it stays where it was.
    if (focus >= 0 && focus < 3 && buttons_[focus]->isEnabled()) buttons_[focus]->setFocus();
}

}  // namespace darido
