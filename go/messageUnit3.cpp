/*
 * Builds two on-top choice dialogs, each a word-wrapped label above a row of buttons. A button
 * click hides the dialog first and then emits its signal, so a listener finds the window already
 * gone while the object stays alive for the next question. ask and showDisconnection turn CRLF
 * into LF, fit the label, place the window and show it without blocking. TForm4 goes to the right
 * edge like the message windows, and TForm5 to the centre of the work area.
 */
#include "go/messageUnit3.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "go/messageUnit2.h"
#include "shared/ui/wrappedlabel.h"

namespace goui {

namespace {

// "選択", a title bar without the close, minimise and maximise boxes, on top.
constexpr Qt::WindowFlags kChoiceFlags =
    Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

}  // namespace

TForm4::TForm4(QWidget* parent) : QDialog(parent, kChoiceFlags) {
    setObjectName("TForm4");
    setWindowTitle("選択");
    auto* layout = new QVBoxLayout(this);
    label_ = new ui::WrappedLabel(QString(), this);
    label_->setObjectName("questionLabel");
    layout->addWidget(label_);
    auto* row = new QHBoxLayout();
    yes_ = new QPushButton("はい", this);
    yes_->setObjectName("yesButton");
    no_ = new QPushButton("いいえ", this);
    no_->setObjectName("noButton");
    row->addStretch();
    row->addWidget(yes_);
    row->addWidget(no_);
    layout->addLayout(row);
    // The fixed-size constraint makes the dialog follow its layout's size hint, so fitting the
    // label resizes the whole window.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(yes_, &QPushButton::clicked, this, [this] {
        hide();
        emit answered(true);
    });
    connect(no_, &QPushButton::clicked, this, [this] {
        hide();
        emit answered(false);
    });
}

void TForm4::ask(const QString& question) {
    QString text = question;
    text.replace("\r\n", "\n");
    label_->setText(text);
    label_->fitWidth(200, 480);
    placeAtRightEdge(*this);
    show();
    // raise brings a dialog that was already showing back to the front when it is asked again.
    raise();
}

QString TForm4::question() const { return label_->text(); }

TForm5::TForm5(QWidget* parent) : QDialog(parent, kChoiceFlags) {
    setObjectName("TForm5");
    setWindowTitle("選択");
    auto* layout = new QVBoxLayout(this);
    label_ = new ui::WrappedLabel(QString(), this);
    label_->setObjectName("disconnectionLabel");
    layout->addWidget(label_);
    auto* row = new QHBoxLayout();
    claim_ = new QPushButton("待つのを止め勝利を宣言", this);
    claim_->setObjectName("claimButton");
    row->addStretch();
    row->addWidget(claim_);
    row->addStretch();
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(claim_, &QPushButton::clicked, this, [this] {
        hide();
        emit claimed();
    });
}

void TForm5::showDisconnection() {
    label_->setText(QString(kText).replace("\r\n", "\n"));
    label_->fitWidth(200, 480);
    adjustSize();
    // Centres the window on the work area; with no primary screen it stays where it was.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
}

QString TForm5::text() const { return label_->text(); }

}  // namespace goui
