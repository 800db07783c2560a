/*
 * Forwards each printer call to the board print module through five function pointers that are
 * resolved once per process; the QPrinter itself is created, used and deleted inside the module.
 * module() fills a function-local static on its first use, through the callback passed to
 * ui::loadModule. make() then creates the module's printer lazily. Each public call therefore goes
 * through module(), then make(), then the module's entry point. If any name fails to resolve,
 * every pointer is cleared, so ok() stays false and no call ever reaches the module.
 */
#include "boardui/boardprinter.h"

#include <QLibrary>

#include "shared/ui/moduleloader.h"

namespace boardui {
namespace {

// The board print module's entry points (boardprintmodule.cpp).
struct Module {
    void* (*create)() = nullptr;
    void (*destroy)(void*) = nullptr;
    bool (*choose)(void*, QWidget*) = nullptr;
    void (*pageSetup)(void*, QWidget*) = nullptr;
    QPagedPaintDevice* (*device)(void*, const QString&) = nullptr;
    bool ok() const { return create && destroy && choose && pageSetup && device; }
};

// The static is initialised only once, so later calls return the same pointers and do not repeat
// the loading.
const Module& module() {
    static const Module m = [] {
        Module r;
        ui::loadModule(QStringLiteral("suiban_boardprint"), SUIBAN_BOARDPRINT_MODULE, [&r](QLibrary& library) {
            r.create = reinterpret_cast<void* (*)()>(library.resolve("suibanBoardPrinterCreate"));
            r.destroy = reinterpret_cast<void (*)(void*)>(library.resolve("suibanBoardPrinterDestroy"));
            r.choose = reinterpret_cast<bool (*)(void*, QWidget*)>(library.resolve("suibanBoardPrinterChoose"));
            r.pageSetup = reinterpret_cast<void (*)(void*, QWidget*)>(library.resolve("suibanBoardPrinterPageSetup"));
            r.device =
                reinterpret_cast<QPagedPaintDevice* (*)(void*, const QString&)>(library.resolve("suibanBoardPrinterDevice"));
            // A partial set counts as no module at all, so make() can never create a printer that
            // a missing destroy or choose could not handle.
            if (!r.ok()) r = Module{};
            return r.ok();
        });
        return r;
    }();
    return m;
}

}  // namespace

BoardPrinter::~BoardPrinter() {
    // printer_ is set only by make(), and only after ok() is true, so destroy is present whenever
    // printer_ is non-null.
    if (printer_ != nullptr) module().destroy(printer_);
}

bool BoardPrinter::make() {
    // The printer is created once and reused, so its settings from the dialogs persist between
    // calls.
    if (printer_ == nullptr && module().ok()) printer_ = module().create();
    return printer_ != nullptr;
}

// The dialog is reached only when a printer exists; without the module the result is false, the
// same as a cancelled dialog.
bool BoardPrinter::choose(QWidget* parent) { return make() && module().choose(printer_, parent); }

void BoardPrinter::pageSetup(QWidget* parent) {
    if (make()) module().pageSetup(printer_, parent);
}

QPagedPaintDevice* BoardPrinter::device(const QString& docName) {
    return make() ? module().device(printer_, docName) : nullptr;
}

}  // namespace boardui
