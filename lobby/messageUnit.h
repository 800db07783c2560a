#pragma once
// The lobby's message windows: the shared message window, announced by the
// message sound and sized to its longest line. Several may be open at once;
// the newest 101 are tracked so that they can be closed together.
#include <QList>
#include <QObject>
#include <QString>

#include "shared/ui/messagewindow.h"

namespace ui {
class SoundPlayer;
}

namespace lobby {

using TmessForm = ui::TmessForm;

class MessageCenter : public QObject {
    Q_OBJECT
public:
    static constexpr int kTracked = ui::MessageRegister::kTracked;

    // `soundFile` is played (when it exists) before each message is shown.
    MessageCenter(ui::SoundPlayer& sound, QString soundFile, QObject* parent = nullptr);

    // Opens a new message window. A newline in `text` may be "\r\n" or "\n".
    TmessForm* show(const QString& caption, const QString& text);

    // The tracked windows that are still open, oldest first.
    QList<TmessForm*> openWindows() const { return register_.openWindows(); }
    // Closes every tracked window.
    void closeAll() { register_.closeAll(); }

signals:
    void shown(const QString& caption, const QString& text);

private:
    ui::SoundPlayer& sound_;
    QString soundFile_;
    ui::MessageRegister register_;
};

}  // namespace lobby
