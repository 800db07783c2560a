/*
 * Constructs the Black panel as a PlayerPanel given 0, where the White panel passes 1.
 */
#include "boardui/BUnit.h"

namespace boardui {

TFormBPanel::TFormBPanel(BoardGame game, const QString& programFolder, QWidget* parent)
    : PlayerPanel(game, 0, programFolder, parent) {
    setObjectName(QStringLiteral("FormBPanel"));
}

}  // namespace boardui
