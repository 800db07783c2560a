// The board print module: Qt Print Support behind BoardPrinter (boardprinter.h).
#include <QDialog>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QString>

// The opaque pointer returned here is what every other entry point casts back to QPrinter; it
// belongs to the caller until it is passed to suibanBoardPrinterDestroy.
extern "C" Q_DECL_EXPORT void* suibanBoardPrinterCreate() { return new QPrinter(QPrinter::HighResolution); }

extern "C" Q_DECL_EXPORT void suibanBoardPrinterDestroy(void* printer) { delete static_cast<QPrinter*>(printer); }

extern "C" Q_DECL_EXPORT bool suibanBoardPrinterChoose(void* printer, QWidget* parent) {
    QPrintDialog dialog(static_cast<QPrinter*>(printer), parent);
    // Only an accepted dialog yields true.
    return dialog.exec() == QDialog::Accepted;
}

extern "C" Q_DECL_EXPORT void suibanBoardPrinterPageSetup(void* printer, QWidget* parent) {
    QPageSetupDialog dialog(static_cast<QPrinter*>(printer), parent);
    dialog.exec();
}

// The printer itself is returned, with no copy, so the device is valid only until
// suibanBoardPrinterDestroy deletes it.
extern "C" Q_DECL_EXPORT QPagedPaintDevice* suibanBoardPrinterDevice(void* printer, const QString& docName) {
    auto* p = static_cast<QPrinter*>(printer);
    p->setDocName(docName);
    return p;
}
