// Enumeration of USB devices from sysfs, and the uevent test of the arrival
// watch (see usb_backend.h).
#include "devlink/platform/usb_backend.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex g_root_lock;
// The root is guarded by g_root_lock. usb_sysfs_devices copies it under the lock and works on the
// copy, so a root set during an enumeration takes effect on the next one.
std::string g_root = USB_SYSFS_DEFAULT_ROOT;

// One attribute's first line; false when it cannot be read.
bool read_attribute(const std::string& dir, const char* name, std::string& value)
{
    // Reads the first line, up to 511 characters, and strips trailing CR and LF; an empty file
    // counts as unreadable.
    FILE* f = fopen((dir + "/" + name).c_str(), "re");
    if (!f)
        return false;
    char line[512];
    bool ok = fgets(line, sizeof line, f) != nullptr;
    fclose(f);
    if (!ok)
        return false;
    value = line;
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
        value.pop_back();
    return true;
}

bool read_number(const std::string& dir, const char* name, int base, long& out)
{
    std::string text;
    if (!read_attribute(dir, name, text) || text.empty())
        return false;
    char* end = nullptr;
    // Base 16 takes sysfs's hex without a 0x prefix, e.g. "abcd" gives 43981. Text after the
    // digits is ignored, and a value with no leading digits returns false.
    out = strtol(text.c_str(), &end, base);
    return end != text.c_str();
}

} // namespace

extern "C" int usb_sysfs_set_root(const char* root)
{
    std::lock_guard<std::mutex> lock(g_root_lock);
    if (!root) {
        g_root = USB_SYSFS_DEFAULT_ROOT;
        return 0;
    }
    // An over-long root is refused and the current root stays.
    if (strlen(root) > 4000)
        return -1;
    g_root = root;
    return 0;
}

extern "C" int usb_sysfs_root(char* out, int size)
{
    std::lock_guard<std::mutex> lock(g_root_lock);
    // The copy includes the terminator, so the default root of 20 characters needs a size of at
    // least 21.
    if (!out || size <= 0 || g_root.size() + 1 > static_cast<size_t>(size))
        return -1;
    memcpy(out, g_root.c_str(), g_root.size() + 1);
    return 0;
}

extern "C" int usb_sysfs_devices(UsbSysDevice* devices, int maximum, int* count)
{
    if (!count)
        return -1;
    *count = 0;
    std::string root;
    {
        std::lock_guard<std::mutex> lock(g_root_lock);
        root = g_root;
    }
    DIR* dir = opendir(root.c_str());
    if (!dir)
        return -1;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.')
            names.emplace_back(e->d_name);
    closedir(dir);
    // Sorting makes devices come out in name order whatever order readdir returned.
    std::sort(names.begin(), names.end());

    for (const std::string& name : names) {
        // With null devices or a maximum of 0 or less, the loop ends at once and 0 is returned
        // with *count 0.
        if (*count >= maximum || !devices)
            break;
        // Names holding ":" are interfaces, gathered below under their device; names that would
        // not fit sysname are skipped rather than cut.
        if (name.find(':') != std::string::npos || name.size() >= sizeof devices->sysname)
            continue;
        std::string path = root + "/" + name;
        long vendor = 0, product = 0, revision = 0, bus = 0, dev = 0;
        if (!read_number(path, "idVendor", 16, vendor) || !read_number(path, "idProduct", 16, product))
            continue;
        read_number(path, "bcdDevice", 16, revision);
        read_number(path, "busnum", 10, bus);
        read_number(path, "devnum", 10, dev);
        UsbSysDevice& d = devices[*count];
        memset(&d, 0, sizeof d);
        snprintf(d.sysname, sizeof d.sysname, "%s", name.c_str());
        d.vendor_id = static_cast<uint32_t>(vendor) & 0xffff;
        d.product_id = static_cast<uint32_t>(product) & 0xffff;
        d.revision = static_cast<uint32_t>(revision) & 0xffff;
        d.busnum = static_cast<int>(bus);
        d.devnum = static_cast<int>(dev);
        std::string serial;
        if (read_attribute(path, "serial", serial))
            snprintf(d.serial, sizeof d.serial, "%s", serial.c_str());
        // The device's interfaces are the entries "<name>:<config>.<interface>".
        std::string prefix = name + ":";
        // The colon in the prefix keeps "1-2:" from matching a child device such as "1-2.1" or its
        // interface "1-2.1:1.0". Interfaces without a readable bInterfaceNumber are skipped, and
        // interface_class is -1 when its attribute cannot be read.
        for (const std::string& child : names) {
            if (d.interface_count >= USB_SYS_INTERFACES_MAX)
                break;
            if (child.compare(0, prefix.size(), prefix) != 0 || child.size() >= sizeof d.sysname)
                continue;
            long number = -1, cls = -1;
            std::string child_path = root + "/" + child;
            if (!read_number(child_path, "bInterfaceNumber", 16, number))
                continue;
            read_number(child_path, "bInterfaceClass", 16, cls);
            UsbSysInterface& itf = d.interfaces[d.interface_count++];
            snprintf(itf.sysname, sizeof itf.sysname, "%s", child.c_str());
            itf.number = static_cast<int>(number);
            itf.interface_class = static_cast<int>(cls);
        }
        ++*count;
    }
    return 0;
}

extern "C" int usb_uevent_is_arrival(const char* message, int length)
{
    if (!message || length <= 0)
        return 0;
    // "ACTION@DEVPATH" then KEY=VALUE fields, each ended by a zero byte.
    std::string action, subsystem, devtype;
    int pos = 0;
    bool header = true;
    while (pos < length) {
        const char* field = message + pos;
        // strnlen stops at the buffer's end, so an unterminated last field is still read without
        // going past length.
        int n = static_cast<int>(strnlen(field, static_cast<size_t>(length - pos)));
        std::string text(field, static_cast<size_t>(n));
        pos += n + 1;
        // Only the first field is tested for '@'; a first field without it is read as a KEY=VALUE
        // field like the rest. Later fields with the same key replace earlier ones.
        if (header) {
            header = false;
            if (text.find('@') != std::string::npos)
                continue;  // the summary line; the fields below say the same
        }
        if (text.compare(0, 7, "ACTION=") == 0)
            action = text.substr(7);
        else if (text.compare(0, 10, "SUBSYSTEM=") == 0)
            subsystem = text.substr(10);
        else if (text.compare(0, 8, "DEVTYPE=") == 0)
            devtype = text.substr(8);
    }
    // E.g. fields ACTION=add, SUBSYSTEM=usb and DEVTYPE=usb_device give 1, while
    // DEVTYPE=usb_interface or ACTION=change gives 0.
    return subsystem == "usb" && devtype == "usb_device" && (action == "add" || action == "remove");
}
