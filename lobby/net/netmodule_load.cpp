/*
 * Loads the network module on the first call and caches the table its exported function returns; a
 * failed load caches null for every later call.
 */
#include "lobby/net/netmodule.h"
#include "shared/ui/moduleloader.h"

namespace net::module {

const Api* api() {
    static const Api* const loaded = [] {
        const Api* found = nullptr;
        ui::loadModule(QStringLiteral("suiban_net"), SUIBAN_NET_MODULE, [&found](QLibrary& library) {
            if (auto get = reinterpret_cast<GetApiFn>(library.resolve(kGetApi))) found = get();
            return found != nullptr;
        });
        return found;
    }();
    return loaded;
}

}  // namespace net::module
