// The print module: Qt Print Support behind the functions of printmodule.h.
#include "lobby/printmodule.h"

#include <QDialog>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextEdit>

// The printer is local to this call, so its settings last only for it; nothing is printed when the
// dialog is cancelled.
extern "C" Q_DECL_EXPORT void suibanPrintText(QTextEdit* view, const QString& docName) {
    QPrinter printer;
    printer.setDocName(docName);
    QPrintDialog dialog(&printer, view->window());
    if (dialog.exec() == QDialog::Accepted) view->print(&printer);
}

extern "C" Q_DECL_EXPORT void suibanPageSetup(QWidget* parent) {
    QPrinter printer;
    // The dialog is parented to the given widget, and exec blocks until it closes.
    QPageSetupDialog dialog(&printer, parent);
    dialog.exec();
}
