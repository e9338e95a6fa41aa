// Run-time binding to the D2XX driver library (see ftdi_d2xx.h).
#include "devlink/platform/ftdi_d2xx.h"

#include "devlink/settings.h"

#include <dlfcn.h>
#include <mutex>
#include <string>


namespace {

// Returns the library setting, or the default path when the setting cannot be read or is empty.
std::string ftdi_driver_path()
{
    char path[SETTINGS_TEXT_MAX + 1] = {};
    if (settings_get_ftdi_library(path, sizeof path) != 0 || !path[0])
        return SETTINGS_DEFAULT_FTDI_LIBRARY;
    return path;
}

// g_lock guards g_driver and g_loaded; g_driver is written only by a load that resolved every
// function.
std::mutex g_lock;
FtdiDriver g_driver;
bool g_loaded = false;

template <typename F>
bool resolve(void* lib, const char* name, F& slot)
{
    void* sym = dlsym(lib, name);
    if (!sym)
        return false;
    slot = reinterpret_cast<F>(sym);
    return true;
}

bool load_from(const std::string& path)
{
    // RTLD_NOW resolves the library's dependencies at once, and RTLD_LOCAL keeps its symbols out
    // of the global namespace. On success the handle is never closed, so the resolved pointers
    // stay valid.
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return false;
    FtdiDriver d = {};
    bool ok = resolve(lib, "FT_OpenEx", d.FT_OpenEx) && resolve(lib, "FT_Close", d.FT_Close)
        && resolve(lib, "FT_Read", d.FT_Read) && resolve(lib, "FT_Write", d.FT_Write)
        && resolve(lib, "FT_SetEventNotification", d.FT_SetEventNotification)
        && resolve(lib, "FT_GetStatus", d.FT_GetStatus)
        && resolve(lib, "FT_CreateDeviceInfoList", d.FT_CreateDeviceInfoList)
        && resolve(lib, "FT_GetDeviceInfoDetail", d.FT_GetDeviceInfoDetail)
        && resolve(lib, "FT_ReadEE", d.FT_ReadEE) && resolve(lib, "FT_WriteEE", d.FT_WriteEE)
        && resolve(lib, "FT_EraseEE", d.FT_EraseEE) && resolve(lib, "FT_Purge", d.FT_Purge)
        && resolve(lib, "FT_SetTimeouts", d.FT_SetTimeouts)
        && resolve(lib, "FT_SetBaudRate", d.FT_SetBaudRate)
        && resolve(lib, "FT_SetDataCharacteristics", d.FT_SetDataCharacteristics)
        && resolve(lib, "FT_SetFlowControl", d.FT_SetFlowControl)
        && resolve(lib, "FT_GetDeviceInfoList", d.FT_GetDeviceInfoList)
        && resolve(lib, "FT_GetQueueStatus", d.FT_GetQueueStatus);
    if (!ok) {
        // A library of that name without the driver's functions is not the
        // driver; keep nothing of it.
        dlclose(lib);
        return false;
    }
    g_driver = d;
    return true;
}

} // namespace

extern "C" const FtdiDriver* ftdi_driver_get(void)
{
    std::lock_guard<std::mutex> lock(g_lock);
    // The path setting is read at each attempt until one succeeds.
    if (!g_loaded)
        g_loaded = load_from(ftdi_driver_path());
    // Once loaded, every call returns the same pointer, whose contents no longer change.
    return g_loaded ? &g_driver : nullptr;
}
