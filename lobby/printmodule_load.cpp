#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QStringList>

#include "lobby/printmodule.h"

namespace lobby::printmodule {

const Functions* functions() {
    static const Functions loaded = [] {
        Functions f;
        // Beside the program, as the build lays the program folder out; else
        // where the build made it (test programs live elsewhere).
        QStringList candidates{QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("suiban_print"))};
#ifdef SUIBAN_PRINT_MODULE
        candidates << QStringLiteral(SUIBAN_PRINT_MODULE);
#endif
        for (const QString& file : candidates) {
            QLibrary library(file);
            if (!library.load()) continue;
            f.print = reinterpret_cast<PrintFn>(library.resolve(kPrint));
            f.pageSetup = reinterpret_cast<PageSetupFn>(library.resolve(kPageSetup));
            if (f.print && f.pageSetup) break;
            f = Functions{};
        }
        return f;
    }();
    return loaded.print ? &loaded : nullptr;
}

}  // namespace lobby::printmodule
