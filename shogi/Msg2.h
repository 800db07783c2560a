#pragma once
// The confirmation window: a stay-on-top question with "はい" and "いいえ",
// shown without waiting; the caller connects to the answers.
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "shared/ui/wrappedlabel.h"

namespace darido {

class TfrmMsg2 : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMsg2(QWidget* parent = nullptr);

    // Sets caption and text and shows the window at the right edge of the work area.
    void ask(const QString& caption, const QString& text);
    QString text() const { return label_->text(); }
    QPushButton* yesButton() const { return yes_; }
    QPushButton* noButton() const { return no_; }

signals:
    void answered(bool yes);
    // The window was closed (not hidden) without an answer.
    void closedWithoutAnswer();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ui::WrappedLabel* label_;
    QPushButton* yes_;
    QPushButton* no_;
};

}  // namespace darido
