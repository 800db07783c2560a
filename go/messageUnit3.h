#pragma once
// The two choice windows of an online game, both captioned "選択", without
// border icons and on top of the other windows: the yes/no window `TForm4`
// that asks the local player a question, and the disconnection window `TForm5`
// that offers to stop waiting for a lost opponent and claim the game.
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
    // Shows the question at the right edge of the screen, without waiting.
    void ask(const QString& question);
    QString question() const;
    QPushButton* yesButton() const { return yes_; }
    QPushButton* noButton() const { return no_; }

signals:
    // はい (true) or いいえ (false); the window hides itself.
    void answered(bool yes);

protected:
    // Escape is no answer: the question stays until a button is pressed.
    void reject() override {}

private:
    ui::WrappedLabel* label_;
    QPushButton* yes_;
    QPushButton* no_;
};

class TForm5 : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kText =
        "相手側の接続が切れました。\r\n勝利を宣言する場合はボタンを押してください。\r\n"
        "再接続を待たれる方はそのままお待ちください。";

    explicit TForm5(QWidget* parent = nullptr);
    // Shows the window with its text, without waiting.
    void showDisconnection();
    QString text() const;
    QPushButton* claimButton() const { return claim_; }

signals:
    // 待つのを止め勝利を宣言.
    void claimed();

protected:
    void reject() override {}

private:
    ui::WrappedLabel* label_;
    QPushButton* claim_;
};

}  // namespace goui
