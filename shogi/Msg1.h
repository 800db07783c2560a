#pragma once
// The information window: a stay-on-top notice with a text and an OK button,
// shown without waiting. It can hold up to two link texts that OK sends on.
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "shared/ui/wrappedlabel.h"

namespace darido {

class TfrmMsg1 : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMsg1(const QString& caption, QWidget* parent = nullptr);

    // Takes the text, forgets the deferred replies and shows itself at once.
    void showMessage(const QString& text);
    QString text() const { return label_->text(); }
    void setDeferredReplies(const QString& first, const QString& second);
    QPushButton* okButton() const { return ok_; }
    QLabel* label() const { return label_; }

signals:
    // OK sends each deferred reply that is not empty.
    void sendRequested(const QString& text);
    // OK was pressed (after the replies went).
    void okPressed();

private:
    void okClicked();
    void placeAtRightEdge();

    ui::WrappedLabel* label_;
    QPushButton* ok_;
    QString replies_[2];
};

// Places a window at the right edge of the screen's work area, 2 pixels in,
// centred vertically.
void placeAtRightOfWorkArea(QWidget* w);

}  // namespace darido
