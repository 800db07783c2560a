#include "go/messageUnit3.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "shared/ui/wrappedlabel.h"

namespace goui {

TForm4::TForm4(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setObjectName("TForm4");
    setWindowTitle("選択");
    auto* layout = new QVBoxLayout(this);
    label_ = new ui::WrappedLabel(QString(), this);
    layout->addWidget(label_);
    auto* row = new QHBoxLayout();
    auto* yes = new QPushButton("はい", this);
    auto* no = new QPushButton("いいえ", this);
    row->addStretch();
    row->addWidget(yes);
    row->addWidget(no);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(yes, &QPushButton::clicked, this, &QDialog::accept);
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm4::ask(const QString& question) {
    label_->setText(question);
    label_->fitWidth(200, 480);
    show();
}

QString TForm4::question() const { return label_->text(); }

}  // namespace goui
