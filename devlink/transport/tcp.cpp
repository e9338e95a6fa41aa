// TCP transport (being filled in).
#include "devlink/transport/tcp.h"

extern "C" {
const TransportOps* tcp_transport_ops(void) { return nullptr; }
int tcp_transport_configure(void*, int, const char*, int, int) { return -1; }
}
