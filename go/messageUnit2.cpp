#include "go/messageUnit2.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace goui {

TmessForm::TmessForm(const QString& caption, const QString& text, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setObjectName("messForm");
    setWindowTitle(caption);
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(text, this);
    label_->setObjectName("messageText");
    label_->setWordWrap(true);
    label_->setMinimumWidth(220);
    label_->setAlignment(Qt::AlignCenter);
    layout->addWidget(label_);
    ok_ = new QPushButton("OK", this);
    ok_->setObjectName("okButton");
    layout->addWidget(ok_, 0, Qt::AlignHCenter);
    connect(ok_, &QPushButton::clicked, this, &QDialog::close);
}

QString TmessForm::text() const { return label_->text(); }

void TmessForm::placeAtRightEdge() {
    adjustSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    move(area.right() - 2 - frameGeometry().width() + 1, area.top() + (area.height() - frameGeometry().height()) / 2);
}

MessageWindows::~MessageWindows() {
    for (TmessForm*& w : slots_)
        if (w) {
            QObject::disconnect(w, nullptr, nullptr, nullptr);
            w->close();
            w = nullptr;
        }
}

TmessForm* MessageWindows::show(const QString& text) {
    auto* form = new TmessForm("Message", text);
    for (int i = 0; i < kSlots; ++i) {
        if (slots_[i]) continue;
        slots_[i] = form;
        QObject::connect(form, &QObject::destroyed, form, [this, i] { slots_[i] = nullptr; });
        break;
    }
    form->placeAtRightEdge();
    form->show();
    return form;
}

void MessageWindows::closeAll() {
    for (TmessForm* w : slots_)
        if (w) w->close();
}

int MessageWindows::openCount() const {
    int n = 0;
    for (TmessForm* w : slots_) n += w != nullptr;
    return n;
}

}  // namespace goui
