#pragma once
// Printing the Go position: one page with the grid and every stone as a
// black or white disc carrying its move number.
#include <QString>

#include "go/engine/game.h"

class QPainter;
class QPrinter;

namespace goui {

// Prints the current position on one page of the printer, the job titled
// `title`. Returns false when the printer could not start.
bool printBoard(QPrinter& printer, const go::Game& game, const QString& title);

// Draws the diagram on a page of the given size (device units): a square of
// 80 % of the shorter side, 10 % in from the left and the top.
void drawDiagram(QPainter& painter, int pageWidth, int pageHeight, const go::Game& game);

}  // namespace goui
