#pragma once
// Printing a Shogi record: a header, the position shown (always from the first
// seat's side), both hands, the move that led to it and the whole move list in
// six columns over as many pages as needed.
#include <QString>
#include <QStringList>

#include "shogi/engine/game.h"

class QPagedPaintDevice;

namespace darido {

struct PrintInput {
    const shogi::Game* game = nullptr;
    bool flip = false;
    QString blackName, whiteName;
};

// Print names of kinds 0..15, one character each ("歩" .. "全").
QString printName(int kind);
// The hand lines of one seat: line 1 and, when line 1 ran past 16 Shift-JIS
// bytes, line 2; "なし" for an empty hand. Counts of 10 and more are written
// with a full-width digit per decimal digit.
QStringList handLines(const shogi::Hand& hand);
// The move-list text of a move-list line (the line without its number).
QString moveTextOf(const std::string& line);

// Prints onto the device (a printer, or a PDF writer); answers the pages written.
int printRecord(QPagedPaintDevice& device, const PrintInput& input);

}  // namespace darido
