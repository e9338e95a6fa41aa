// Library start and stop for the device layer, and the small entries that
// only complete the library's interface.
//
// The library is one per process: every seeker starts it, the connection
// manager keeps its state across repeated starts, and the USB arrival watch
// follows the caller that started it last. Stopping is not counted: the
// first stop ends it for everybody.

#include "devlink/devlink.h"

#include <atomic>

namespace {

std::atomic<UsbRawArrivalCallback> g_raw_arrival{nullptr};
std::atomic<DeviceLibStartHook> g_start_hook{nullptr};

} // namespace

extern "C" {

int device_lib_init(UsbRawArrivalCallback raw_arrival, UsbListChangedCallback list_changed,
                    void* user)
{
    DeviceLibStartHook hook = g_start_hook.load();
    if ((hook ? hook() : comm_init()) != 0)
        return -1;
    g_raw_arrival.store(raw_arrival);
    // A running watch is stopped first, so exactly one watch thread exists
    // and it reports to this caller.
    return usb_watch_start(list_changed, user);
}

int device_lib_shutdown(void)
{
    // The watch refuses to stop once the connection manager is down, so it
    // goes first.
    usb_watch_stop();
    comm_shutdown();
    g_raw_arrival.store(nullptr);
    return 0;
}

int usb_arrival_forward(void* data, int event, intptr_t a, intptr_t b)
{
    UsbRawArrivalCallback raw = g_raw_arrival.load();
    if (!raw)
        return 0;
    return raw(data, event & 0xFFFF, a, b);
}

int usb_list_other(void*, void*, void*, void*, void*, void*)
{
    return -1;
}

void device_lib_set_start_hook(DeviceLibStartHook hook)
{
    g_start_hook.store(hook);
}

} // extern "C"
