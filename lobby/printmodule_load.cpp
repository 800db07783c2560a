/*
 * Loads suiban_print on the first call and resolves both entry points. When either entry point is
 * missing, both are cleared, so callers get nullptr.
 */
#include "lobby/printmodule.h"
#include "shared/ui/moduleloader.h"

namespace lobby::printmodule {

const Functions* functions() {
    // This is a static local, so the load runs once and a failed load is never retried.
    static const Functions loaded = [] {
        Functions f;
        ui::loadModule(QStringLiteral("suiban_print"), SUIBAN_PRINT_MODULE, [&f](QLibrary& library) {
            f.print = reinterpret_cast<PrintFn>(library.resolve(kPrint));
            f.pageSetup = reinterpret_cast<PageSetupFn>(library.resolve(kPageSetup));
            if (!f.print || !f.pageSetup) f = Functions{};
            return f.print != nullptr;
        });
        return f;
    }();
    return loaded.print ? &loaded : nullptr;
}

}  // namespace lobby::printmodule
