#pragma once
// The disconnection window 選択: the opponent's connection is gone; the player
// may claim the game or wait for the opponent to come back. It cannot be
// closed; it goes away when the opponent returns or the win is claimed.
#include <QPushButton>
#include <QWidget>

#include "shared/ui/wrappedlabel.h"

namespace darido {

class TNetWaitForm : public QWidget {
    Q_OBJECT
public:
    explicit TNetWaitForm(QWidget* parent = nullptr);

    // Shows the text centred over the main window.
    void showText(const QString& text);
    QString text() const { return label_->text(); }
    QPushButton* claimButton() const { return claim_; }

signals:
    // 待つのを止め勝利を宣言.
    void claimed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ui::WrappedLabel* label_;
    QPushButton* claim_;
};

}  // namespace darido
