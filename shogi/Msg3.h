#pragma once
// The choice window: a stay-on-top question with "やり直し", "引分" and "継続",
// centred over the main window.
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "shared/ui/wrappedlabel.h"

namespace darido {

class TfrmMsg3 : public QWidget {
    Q_OBJECT
public:
    enum Choice { kRetry = 0, kDraw = 1, kContinue = 2 };

    explicit TfrmMsg3(QWidget* parent = nullptr);

    void ask(const QString& caption, const QString& text);
    QString text() const { return label_->text(); }
    QPushButton* button(Choice c) const { return buttons_[c]; }

signals:
    void chosen(int choice);

private:
    ui::WrappedLabel* label_;
    QPushButton* buttons_[3];
};

}  // namespace darido
