#include "lobby/net/netmodule.h"
#include "shared/ui/moduleloader.h"

namespace net::module {

#ifdef SUIBAN_NET_MODULE
constexpr const char* kBuiltModule = SUIBAN_NET_MODULE;
#else
constexpr const char* kBuiltModule = nullptr;
#endif

const Api* api() {
    static const Api* const loaded = [] {
        const Api* found = nullptr;
        ui::loadModule(QStringLiteral("suiban_net"), kBuiltModule, [&found](QLibrary& library) {
            if (auto get = reinterpret_cast<GetApiFn>(library.resolve(kGetApi))) found = get();
            return found != nullptr;
        });
        return found;
    }();
    return loaded;
}

}  // namespace net::module
