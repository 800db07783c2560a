#include "lobby/messageUnit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "shared/ui/sound.h"

namespace lobby {

TmessForm::TmessForm(const QString& caption, const QString& text, QWidget* parent) : QDialog(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(false);
    setWindowTitle(caption);
    label_ = new QLabel(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), this);
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    // Wide enough for the longest line of a usual message; longer lines wrap.
    int widest = 0;
    for (const QString& line : label_->text().split('\n'))
        widest = std::max(widest, label_->fontMetrics().horizontalAdvance(line));
    label_->setMinimumWidth(std::clamp(widest + 8, 240, 480));
    okButton_ = new QPushButton(QStringLiteral("OK"), this);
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
}

QString TmessForm::text() const { return label_->text(); }

MessageCenter::MessageCenter(ui::SoundPlayer& sound, QString soundFile, QObject* parent)
    : QObject(parent), sound_(sound), soundFile_(std::move(soundFile)) {}

MessageCenter::~MessageCenter() { closeAll(); }

TmessForm* MessageCenter::show(const QString& caption, const QString& text) {
    sound_.play(soundFile_);
    auto* form = new TmessForm(caption, text);
    tracked_.removeAll(QPointer<TmessForm>());
    // Beyond the tracked count a window is still shown, only not closed with the others.
    if (tracked_.size() < kTracked) tracked_.append(form);
    form->show();
    form->raise();
    emit shown(caption, form->text());
    return form;
}

QList<TmessForm*> MessageCenter::openWindows() const {
    QList<TmessForm*> out;
    for (const auto& p : tracked_)
        if (p && p->isVisible()) out.append(p.data());
    return out;
}

void MessageCenter::closeAll() {
    const auto windows = tracked_;
    tracked_.clear();
    for (const auto& p : windows)
        if (p) p->close();
}

}  // namespace lobby
