#pragma once
// Printing the Go position: one page with the grid and every stone as a
// black or white disc carrying its move number.
#include <QString>

#include "go/engine/game.h"

class QPagedPaintDevice;
class QPainter;

namespace goui {

// Prints the current position on one page of the device (a printer, or a PDF
// writer). Returns false when the device could not start.
bool printBoard(QPagedPaintDevice& device, const go::Game& game);

// Draws the diagram on a page of the given size (device units): a square of
// 80 % of the shorter side, 10 % in from the left and the top.
void drawDiagram(QPainter& painter, int pageWidth, int pageHeight, const go::Game& game);

}  // namespace goui
