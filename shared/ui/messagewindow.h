#pragma once
// The message window every program shows: a small non-modal, always-on-top
// window with a caption, a centred text and an OK button that closes it, and
// the register that keeps track of the open ones so that they can be closed
// together.
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

class QPushButton;

namespace ui {

class WrappedLabel;

// One message. It deletes itself when closed.
class TmessForm : public QDialog {
    Q_OBJECT
public:
    // A newline in `text` may be "\r\n" or "\n".
    TmessForm(const QString& caption, const QString& text, QWidget* parent = nullptr);

    QString text() const;
    QPushButton* okButton() const { return okButton_; }

    // Makes the text area as wide as the longest line of the text, kept between
    // `least` and `most` pixels; longer lines wrap between characters and the
    // window grows to hold every line. The window starts fitted to 220 .. 480.
    void fitTextWidth(int least, int most);

private:
    WrappedLabel* label_;
    QPushButton* okButton_;
};

// The open message windows, up to kTracked of them. A window beyond that is
// still shown but not tracked; a closed window frees its place once it has
// been deleted (on the next turn of the event loop).
class MessageRegister {
public:
    static constexpr int kTracked = 101;

    MessageRegister() = default;
    MessageRegister(const MessageRegister&) = delete;
    MessageRegister& operator=(const MessageRegister&) = delete;
    // Closes the tracked windows.
    ~MessageRegister();

    // Tracks `form` when a place is free. Returns whether it is tracked.
    bool track(TmessForm* form);
    // The tracked windows that are still open, oldest first.
    QList<TmessForm*> openWindows() const;
    int openCount() const;
    // Closes every tracked window.
    void closeAll();

private:
    QList<QPointer<TmessForm>> tracked_;
};

}  // namespace ui
