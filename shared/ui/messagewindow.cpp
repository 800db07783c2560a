/*
 * Builds the message dialog as a wrapped text label above a centred OK button, in a layout that
 * fixes the window to its contents. `MessageRegister` holds guarded pointers to the dialogs. A
 * dialog deletes itself on close, which nulls its pointer. `track` clears those nulls before it
 * checks for room, `openWindows` reports only the visible ones, and `closeAll` empties the
 * register before it closes anything.
 */
#include "shared/ui/messagewindow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "shared/ui/wrappedlabel.h"

namespace ui {

TmessForm::TmessForm(const QString& caption, const QString& text, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("messForm"));
    // Deleting on close is what nulls the register's pointer and frees the dialog's place.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setWindowTitle(caption);
    // The "\r\n" pairs become "\n", so each counts as one line break when the label fits its
    // width.
    label_ = new WrappedLabel(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), this);
    label_->setObjectName(QStringLiteral("messageText"));
    label_->fitWidth(220, 480);
    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setObjectName(QStringLiteral("okButton"));
    okButton_->setDefault(true);
    okButton_->setFixedWidth(90);
    connect(okButton_, &QPushButton::clicked, this, &QWidget::close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(14);
    layout->addWidget(label_, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(okButton_);
    row->addStretch();
    layout->addLayout(row);
    // The window takes exactly the size its text needs: no line is ever cut.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString TmessForm::text() const { return label_->text(); }

void TmessForm::fitTextWidth(int least, int most) { label_->fitWidth(least, most); }

MessageRegister::~MessageRegister() { closeAll(); }

bool MessageRegister::track(TmessForm* form) {
    // Drops the dialogs deleted since the last call. Without this, closed dialogs would hold
    // places until the limit is reached.
    tracked_.removeAll(QPointer<TmessForm>());
    // A null form, or a register already holding `kTracked` dialogs, gives false.
    if (!form || tracked_.size() >= kTracked) return false;
    tracked_.append(form);
    return true;
}

QList<TmessForm*> MessageRegister::openWindows() const {
    QList<TmessForm*> out;
    for (const auto& p : tracked_)
        if (p && p->isVisible()) out.append(p.data());
    return out;
}

int MessageRegister::openCount() const { return static_cast<int>(openWindows().size()); }

void MessageRegister::closeAll() {
    // Closing may run code that shows another message; work on a copy.
    const auto windows = tracked_;
    // A dialog tracked while these close goes into the emptied list and is not closed by this
    // call.
    tracked_.clear();
    for (const auto& p : windows)
        if (p) p->close();
}

}  // namespace ui
