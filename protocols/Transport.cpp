#include "Transport.h"

namespace quenvar {

std::string TransportName(TTransport transport) {
    switch (transport) {
        case TTransport::UDP: return "UDP";
        case TTransport::TCP: return "TCP";
    }
    return "UDP";
}

}  // namespace quenvar
