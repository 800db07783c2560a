#pragma once
// The lobby's message window: a small non-modal, always-on-top window with a
// caption, a centred text and an OK button, announced by the message sound.
// Several may be open at once; the newest 101 are tracked so that they can be
// closed together.
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

class QLabel;
class QPushButton;

namespace ui {
class SoundPlayer;
}

namespace lobby {

class TmessForm : public QDialog {
    Q_OBJECT
public:
    TmessForm(const QString& caption, const QString& text, QWidget* parent = nullptr);

    QString text() const;
    QPushButton* okButton() const { return okButton_; }

private:
    QLabel* label_;
    QPushButton* okButton_;
};

class MessageCenter : public QObject {
    Q_OBJECT
public:
    static constexpr int kTracked = 101;

    // `soundFile` is played (when it exists) before each message is shown.
    MessageCenter(ui::SoundPlayer& sound, QString soundFile, QObject* parent = nullptr);
    ~MessageCenter() override;

    // Opens a new message window. A newline in `text` may be "\r\n" or "\n".
    TmessForm* show(const QString& caption, const QString& text);

    // The tracked windows that are still open, oldest first.
    QList<TmessForm*> openWindows() const;
    // Closes every tracked window.
    void closeAll();

signals:
    void shown(const QString& caption, const QString& text);

private:
    ui::SoundPlayer& sound_;
    QString soundFile_;
    QList<QPointer<TmessForm>> tracked_;
};

}  // namespace lobby
