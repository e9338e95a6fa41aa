// Connection manager (being filled in).
#include "devlink/comm.h"
#include "devlink/transport/transports.h"

extern "C" {

// Transport families not (yet) in this build: their open fails with -1.
__attribute__((weak)) const TransportOps* bt_transport_ops(void) { return nullptr; }
__attribute__((weak)) int bt_transport_configure(void*, int, const char*, int, const char*, int) { return -1; }
__attribute__((weak)) int bt_layer_init(void) { return -1; }
__attribute__((weak)) void bt_layer_shutdown(void) {}
__attribute__((weak)) const TransportOps* serial_transport_ops(void) { return nullptr; }
__attribute__((weak)) int serial_transport_configure(void*, int, const char*, int, int, int, int, int) { return -1; }
__attribute__((weak)) const TransportOps* ftdi_transport_ops(void) { return nullptr; }
__attribute__((weak)) int ftdi_transport_configure(void*, int, const char*, int, int, int, int, int) { return -1; }
__attribute__((weak)) const TransportOps* usb_transport_ops(void) { return nullptr; }
__attribute__((weak)) int usb_transport_configure(void*, int, int, int, const char*) { return -1; }

int comm_init(void) { return -1; }
int comm_shutdown(void) { return 0; }
int comm_is_ready(void) { return -1; }
int comm_open(int* id, const char*, CommEventCallback, int, int, void*) { if (id) *id = 0; return -1; }
int comm_open_ftdi(int* id, const char*, CommEventCallback, int, int, void*) { if (id) *id = 0; return -1; }
int comm_open_ftdi_line(int* id, const char*, int, int, int, int, int, CommEventCallback, int, int, void*) { if (id) *id = 0; return -1; }
int comm_open_usb(int* id, int, int, const char*, CommEventCallback, int, int, void*) { if (id) *id = 0; return -1; }
int comm_open_serial(int* id, const char*, int, int, int, int, int, CommEventCallback, int, int, void*) { if (id) *id = 0; return -1; }
int comm_open_net(int* id, const char*, int, int, CommEventCallback, int, int, void*) { if (id) *id = 0; return -1; }
int comm_open_bt(int* id, const char*, int, const char*, int, CommEventCallback, int, int, void*) { if (id) *id = 0; return -1; }
int comm_open_transport(int* id, const TransportOps*, TransportConfigure, const void*, CommEventCallback, int, int, void*) { if (id) *id = 0; return -1; }
int comm_close(int) { return -1; }
int comm_close_all(void) { return -1; }
int comm_state(int) { return -1; }
int comm_send(int, const void*, int, int* sent, int) { if (sent) *sent = 0; return -1; }
void comm_expect(int, int, void*, int, int, void*, int, int, void*, int) {}
void comm_unexpect(int) {}
int comm_wait_reply(int, int* a, int* b, int* c, int) { if (a) *a = 0; if (b) *b = 0; if (c) *c = 0; return -1; }
int comm_deliver(int, int, const void*, int) { return -1; }
int comm_signal_ready(int) { return -1; }
int comm_wait_ready(int, int) { return -1; }
void comm_iter_begin(int* cursor) { if (cursor) *cursor = 0; }
int comm_iter_next(int*, int*, void**) { return 0; }
int comm_with_context(int, int (*)(void*, void*), void*) { return -1; }

} // extern "C"
