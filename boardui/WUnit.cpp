/*
 * Constructs the White panel as a PlayerPanel given 1, and on every show moves it to its saved
 * position, if any, before the base class handles the event.
 */
#include "boardui/WUnit.h"

namespace boardui {

TFormWPanel::TFormWPanel(BoardGame game, const QString& programFolder, QWidget* parent)
    : PlayerPanel(game, 1, programFolder, parent) {
    setObjectName(QStringLiteral("FormWPanel"));
}

void TFormWPanel::showEvent(QShowEvent* event) {
    if (hasSavedPosition()) move(savedPosition());
    PlayerPanel::showEvent(event);
}

}  // namespace boardui
