/*
 * Opens message windows in a register that tracks them, and pins any window, first fitted to its
 * contents, against the right edge of the primary screen's work area.
 */
#include "go/messageUnit2.h"

#include <QGuiApplication>
#include <QScreen>

namespace goui {

void placeAtRightEdge(QWidget& window) {
    window.adjustSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    // A 300-wide frame on a work area 0..1919 gets x 1618, ending two pixels short of the
    // inclusive right edge.
    window.move(area.right() - 2 - frame.width() + 1, area.top() + (area.height() - frame.height()) / 2);
}

TmessForm* MessageWindows::show(const QString& text) {
    auto* form = new TmessForm(QStringLiteral("Message"), text);
    register_.track(form);
    placeAtRightEdge(*form);
    form->show();
    return form;
}

}  // namespace goui
