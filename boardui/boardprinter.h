#pragma once
// The printer of the board programs. Qt Print Support lives in the board print
// module (suiban_boardprint), loaded at the first print or page setup, so that
// the boards start without it; the printer, its dialogs and its paint device
// come from there.
#include <QString>

class QPagedPaintDevice;
class QWidget;

namespace boardui {

class BoardPrinter {
public:
    BoardPrinter() = default;
    BoardPrinter(const BoardPrinter&) = delete;
    BoardPrinter& operator=(const BoardPrinter&) = delete;
    ~BoardPrinter();

    // The print dialog on the printer (made at the first call, at high
    // resolution); true when accepted. False when the module is missing.
    bool choose(QWidget* parent);
    // The page setup dialog on the printer.
    void pageSetup(QWidget* parent);
    // The printer as a paint device, its job named `docName`; null when the
    // module is missing (then nothing can be printed).
    QPagedPaintDevice* device(const QString& docName);

private:
    bool make();

    void* printer_ = nullptr;  // the module's QPrinter
};

}  // namespace boardui
