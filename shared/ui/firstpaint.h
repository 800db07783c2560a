#pragma once
// The start-up probe of the programs. With SUIBAN_FIRST_PAINT_REPORT set in
// the environment a program measures the time from its start to the first
// paint of its main window, prints the figure and ends.
#include <QElapsedTimer>
#include <QString>

class QWidget;

namespace ui {

inline constexpr char kFirstPaintReportVariable[] = "SUIBAN_FIRST_PAINT_REPORT";

// Whether the environment asks for the first-paint report.
bool firstPaintReportWanted();

// When the report is wanted, watches `window`: once its first paint is done
// the program prints "<program>: first paint after N ms (cpu N ms, rss N kB)"
// with the time on `sinceStart` (started first thing in main), the processor
// time and the resident memory (-1 where unknown), then quits. Returns whether it watches.
bool reportFirstPaint(QWidget& window, const QString& program, const QElapsedTimer& sinceStart);

}  // namespace ui
