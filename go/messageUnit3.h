#pragma once
// The yes/no window `TForm4` ("選択") that asks the local player a question.
#include <QDialog>

class QPushButton;

namespace ui {
class WrappedLabel;
}

namespace goui {

class TForm4 : public QDialog {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);
    void ask(const QString& question);
    QString question() const;

private:
    ui::WrappedLabel* label_;
};

}  // namespace goui
