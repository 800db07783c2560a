#pragma once
// The choice window: a stay-on-top question with "やり直し", "引分" and "継続",
// centred over the main window.
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <array>

#include "shared/ui/wrappedlabel.h"

namespace darido {

class TfrmMsg3 : public QWidget {
    Q_OBJECT
public:
    enum Choice { kRetry = 0, kDraw = 1, kContinue = 2 };

    explicit TfrmMsg3(QWidget* parent = nullptr);

    // Shows the window centred over the main window; it stays until hidden.
    void ask(const QString& caption, const QString& text);
    QString text() const { return label_->text(); }
    QPushButton* button(Choice c) const { return buttons_[c]; }
    // Which buttons can be pressed, and the one that has the focus.
    void setButtons(const std::array<bool, 3>& enabled, int focus);

signals:
    void chosen(int choice);

private:
    ui::WrappedLabel* label_;
    QPushButton* buttons_[3];
};

}  // namespace darido
