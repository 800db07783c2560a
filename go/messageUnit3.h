#pragma once
// The yes/no window `TForm4` ("選択") that asks the local player a question.
#include <QDialog>

class QLabel;
class QPushButton;

namespace goui {

class TForm4 : public QDialog {
    Q_OBJECT
public:
    explicit TForm4(QWidget* parent = nullptr);
    void ask(const QString& question);
    QString question() const;

private:
    QLabel* label_;
};

}  // namespace goui
