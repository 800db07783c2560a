#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QStringList>

#include "lobby/net/netmodule.h"

namespace net::module {

const Api* api() {
    static const Api* const loaded = [] {
        // Beside the program, as the build lays the program folder out; else
        // where the build made it (test programs live elsewhere).
        QStringList candidates{QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("suiban_net"))};
#ifdef SUIBAN_NET_MODULE
        candidates << QStringLiteral(SUIBAN_NET_MODULE);
#endif
        for (const QString& file : candidates) {
            QLibrary library(file);
            if (!library.load()) continue;
            if (auto get = reinterpret_cast<GetApiFn>(library.resolve(kGetApi))) return get();
        }
        return static_cast<const Api*>(nullptr);
    }();
    return loaded;
}

}  // namespace net::module
