#pragma once
// The message window of the Go program: a small non-modal, always-on-top
// window with a caption, a text and an OK button. Up to 101 are tracked at once.
#include <QDialog>

class QLabel;
class QPushButton;

namespace goui {

class TmessForm : public QDialog {
    Q_OBJECT
public:
    explicit TmessForm(const QString& caption, const QString& text, QWidget* parent = nullptr);
    QString text() const;
    QPushButton* okButton() const { return ok_; }
    // Places the window at the right edge of the screen's work area, 2 pixels
    // in, centred vertically.
    void placeAtRightEdge();

private:
    QLabel* label_;
    QPushButton* ok_;
};

// The slots of the open message windows (0 .. 100). A new window takes the
// first free slot; one that finds none is shown but not tracked.
class MessageWindows {
public:
    static constexpr int kSlots = 101;
    ~MessageWindows();
    // Opens a message window with the caption "Message".
    TmessForm* show(const QString& text);
    // Closes every tracked window.
    void closeAll();
    int openCount() const;

private:
    TmessForm* slots_[kSlots] = {};
};

}  // namespace goui
