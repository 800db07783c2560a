#pragma once
// The parts of the programs that need large libraries (sound, the network,
// printing) live in modules beside the program, loaded at their first use, so
// that a program starts without those libraries. Only Qt Core is needed here.
#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QString>
#include <QStringList>

#include <functional>

namespace ui {

// Loads the module `name` from beside the running program, else from
// `builtPath` (where the build made it, for test programs that live elsewhere;
// may be null), and hands each one loaded to `take`, which resolves its entry
// points and says whether all of them are there. True when one was taken; the
// module then stays loaded.
inline bool loadModule(const QString& name, const char* builtPath, const std::function<bool(QLibrary&)>& take) {
    QStringList candidates{QDir(QCoreApplication::applicationDirPath()).filePath(name)};
    if (builtPath != nullptr) candidates << QString::fromUtf8(builtPath);
    for (const QString& file : candidates) {
        QLibrary library(file);
        if (library.load() && take(library)) return true;
    }
    return false;
}

}  // namespace ui
