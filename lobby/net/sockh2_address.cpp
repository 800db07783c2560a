// TClientH::address() on its own: it needs Qt Network's QHostAddress, which the
// lobby itself never asks for (only tests do), so that the program links no
// Qt Network symbol and loads the library with the network module.
#include <QHostAddress>

#include "lobby/net/sockh2.h"

namespace net {

const QHostAddress& TClientH::address() const {
    static const QHostAddress none;
    return address_ ? *static_cast<const QHostAddress*>(address_.get()) : none;
}

}  // namespace net
