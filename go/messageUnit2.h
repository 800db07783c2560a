#pragma once
// The message windows of the Go program: the shared message window with the
// caption "Message", placed at the right edge of the screen. Up to 101 are
// tracked at once.
#include <QString>

#include "shared/ui/messagewindow.h"

class QWidget;

namespace goui {

using TmessForm = ui::TmessForm;

// Moves a window to the right edge of the screen's work area, 2 pixels in,
// centred vertically (after fitting it to its contents).
void placeAtRightEdge(QWidget& window);

class MessageWindows {
public:
    static constexpr int kSlots = ui::MessageRegister::kTracked;
    // Opens a message window with the caption "Message" at the right edge of
    // the screen's work area, 2 pixels in, centred vertically.
    TmessForm* show(const QString& text);
    // Closes every tracked window.
    void closeAll() { register_.closeAll(); }
    int openCount() const { return register_.openCount(); }

private:
    ui::MessageRegister register_;
};

}  // namespace goui
