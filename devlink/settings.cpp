// Library-wide settings: defaults, environment overrides, setters.
#include "devlink/settings.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Process-wide store behind every getter and setter. The text fields hold meaningful values only
// after load_locked has run, and load_locked sets loaded before it fills them.
struct Settings {
    bool loaded = false;
    char serial_pattern[SETTINGS_TEXT_MAX + 1];
    char bt_pin[SETTINGS_PIN_MAX + 1];
    int loopback_only = 0;
    int discovery_port = SETTINGS_DEFAULT_DISCOVERY_PORT;
    char ftdi_library[SETTINGS_TEXT_MAX + 1];
};

Settings g_settings;
pthread_mutex_t g_settings_mutex = PTHREAD_MUTEX_INITIALIZER;

// Scoped lock: the mutex is held from construction to the end of the enclosing block, so every
// early return below still unlocks it.
struct Guard {
    Guard() { pthread_mutex_lock(&g_settings_mutex); }
    ~Guard() { pthread_mutex_unlock(&g_settings_mutex); }
};

// Non-null, non-empty and at most max characters. strnlen stops after max + 1 bytes, so with max
// 255 a 256-character text measures 256 and is refused without scanning further.
bool valid_text(const char* text, size_t max)
{
    return text && text[0] && strnlen(text, max + 1) <= max;
}

// A PIN holding '/' is refused because '/' separates the fields of a connection string, and
// settings_mask_pin finds the PIN field by counting those separators.
bool valid_pin(const char* pin)
{
    return valid_text(pin, SETTINGS_PIN_MAX) && !strchr(pin, '/');
}

void set_text(char* dst, size_t size, const char* src)
{
    // Cuts src to size - 1 characters and always ends dst with a zero.
    snprintf(dst, size, "%s", src);
}

// Returns a decimal port in 1..65535, else -1. "4455" gives 4455, while "", "0", "70000" and "44x"
// give -1; "44x" fails because end does not stop at the terminator.
int parse_port(const char* text)
{
    if (!text || !*text)
        return -1;
    char* end = nullptr;
    long v = strtol(text, &end, 10);
    if (*end || v <= 0 || v > 65535)
        return -1;
    return static_cast<int>(v);
}

// Called with the mutex held.
void load_locked()
{
    // Runs once until settings_reload clears loaded. A variable that is unset or fails the
    // setter's own check leaves that field at its default.
    if (g_settings.loaded)
        return;
    g_settings.loaded = true;
    const char* env = getenv("SONDREX_SERIAL_PATTERN");
    set_text(g_settings.serial_pattern, sizeof g_settings.serial_pattern,
             valid_text(env, SETTINGS_TEXT_MAX) ? env : SETTINGS_DEFAULT_SERIAL_PATTERN);
    env = getenv("SONDREX_BT_PIN");
    set_text(g_settings.bt_pin, sizeof g_settings.bt_pin, valid_pin(env) ? env : SETTINGS_DEFAULT_BT_PIN);
    env = getenv("SONDREX_LOOPBACK_ONLY");
    // Only the exact text "1" turns it on; "yes" or "true" leave it off.
    g_settings.loopback_only = env && strcmp(env, "1") == 0;
    env = getenv("SONDREX_DISCOVERY_PORT");
    int port = parse_port(env);
    g_settings.discovery_port = port > 0 ? port : SETTINGS_DEFAULT_DISCOVERY_PORT;
    env = getenv("SONDREX_FTDI_LIBRARY");
    set_text(g_settings.ftdi_library, sizeof g_settings.ftdi_library,
             valid_text(env, SETTINGS_TEXT_MAX) ? env : SETTINGS_DEFAULT_FTDI_LIBRARY);
}

int copy_out(const char* value, char* out, int size)
{
    if (!out || size < 1)
        return -1;
    // snprintf returns the length it needed, so the copy succeeds only when that length is below
    // size. "0000" into 5 bytes gives 0; into 4 bytes it leaves "000" and returns -1.
    int n = snprintf(out, static_cast<size_t>(size), "%s", value);
    return n < size ? 0 : -1;
}

// Appends text to out[pos..size); false when it does not fit.
bool append(char* out, size_t size, size_t& pos, const char* text, size_t n)
{
    // Keeps one byte for the terminator. With size 8 and pos 5, three more bytes are refused (8 >=
    // 8), while two fit.
    if (pos + n >= size)
        return false;
    memcpy(out + pos, text, n);
    pos += n;
    out[pos] = 0;
    return true;
}

} // namespace

extern "C" {

int settings_get_serial_pattern(char* out, int size)
{
    Guard guard;
    load_locked();
    return copy_out(g_settings.serial_pattern, out, size);
}

int settings_set_serial_pattern(const char* pattern)
{
    if (!valid_text(pattern, SETTINGS_TEXT_MAX))
        return -1;
    Guard guard;
    load_locked();
    set_text(g_settings.serial_pattern, sizeof g_settings.serial_pattern, pattern);
    return 0;
}

int settings_serial_device_path(unsigned com_number, char* out, int size)
{
    if (!out || size < 1)
        return -1;
    char pattern[SETTINGS_TEXT_MAX + 1];
    {
        Guard guard;
        load_locked();
        // The pattern is copied under the lock and expanded outside it, so a setter running
        // meanwhile cannot change it mid-expansion.
        set_text(pattern, sizeof pattern, g_settings.serial_pattern);
    }
    out[0] = 0;
    size_t pos = 0;
    const size_t cap = static_cast<size_t>(size);
    // Placeholders are matched as text at each position, and any other character, a lone '{'
    // included, is copied as it is. With "/dev/ttyS{n-1}" and COM 3 the result is "/dev/ttyS2". On
    // -1, out may hold a partial path.
    for (const char* p = pattern; *p;) {
        char number[16];
        int n = -1;
        if (strncmp(p, "{n-1}", 5) == 0) {
            if (com_number == 0)
                return -1; // COM0 names no port
            n = snprintf(number, sizeof number, "%u", com_number - 1);
            p += 5;
        } else if (strncmp(p, "{n}", 3) == 0) {
            n = snprintf(number, sizeof number, "%u", com_number);
            p += 3;
        }
        if (n >= 0) {
            if (!append(out, cap, pos, number, static_cast<size_t>(n)))
                return -1;
        } else {
            if (!append(out, cap, pos, p, 1))
                return -1;
            ++p;
        }
    }
    return 0;
}

int settings_get_bt_pin(char* out, int size)
{
    Guard guard;
    load_locked();
    return copy_out(g_settings.bt_pin, out, size);
}

int settings_set_bt_pin(const char* pin)
{
    if (!valid_pin(pin))
        return -1;
    Guard guard;
    load_locked();
    set_text(g_settings.bt_pin, sizeof g_settings.bt_pin, pin);
    return 0;
}

int settings_mask_pin(const char* connection_string, char* out, int size)
{
    if (!connection_string || !out || size < 1)
        return -1;
    out[0] = 0;
    const size_t cap = static_cast<size_t>(size);
    // Only the first four characters are checked. Any other string is copied whole, or cut to size
    // - 1 characters.
    if (strncmp(connection_string, "BLTH", 4) != 0) {
        snprintf(out, cap, "%s", connection_string);
        return 0;
    }
    // Fields as the parser counts them: runs of "/" are one separator.
    // The PIN is the fourth field (tag, address, port, PIN).
    size_t pos = 0;
    int field = 0;
    const char* p = connection_string;
    while (*p) {
        if (*p == '/') {
            const char* run = p;
            while (*p == '/')
                ++p;
            // The copy stops at the first piece that does not fit, yet still returns 0; out holds
            // what fit, because append keeps it terminated.
            if (!append(out, cap, pos, run, static_cast<size_t>(p - run)))
                return 0; // cut to fit
            continue;
        }
        const char* start = p;
        while (*p && *p != '/')
            ++p;
        ++field;
        bool ok = field == 4 ? append(out, cap, pos, "****", 4)
                             : append(out, cap, pos, start, static_cast<size_t>(p - start));
        if (!ok)
            return 0;
    }
    return 0;
}

int settings_get_loopback_only(void)
{
    Guard guard;
    load_locked();
    return g_settings.loopback_only;
}

void settings_set_loopback_only(int on)
{
    Guard guard;
    load_locked();
    g_settings.loopback_only = on ? 1 : 0;
}

int settings_get_discovery_port(void)
{
    Guard guard;
    load_locked();
    return g_settings.discovery_port;
}

int settings_set_discovery_port(int port)
{
    // Same range that parse_port accepts from the environment.
    if (port <= 0 || port > 65535)
        return -1;
    Guard guard;
    load_locked();
    g_settings.discovery_port = port;
    return 0;
}

int settings_get_ftdi_library(char* out, int size)
{
    Guard guard;
    load_locked();
    return copy_out(g_settings.ftdi_library, out, size);
}

int settings_set_ftdi_library(const char* path)
{
    if (!valid_text(path, SETTINGS_TEXT_MAX))
        return -1;
    Guard guard;
    load_locked();
    set_text(g_settings.ftdi_library, sizeof g_settings.ftdi_library, path);
    return 0;
}

void settings_reload(void)
{
    Guard guard;
    // Setter values are lost: every field is rebuilt from the environment and the defaults. This
    // happens under one lock, so no reader sees a half-loaded state.
    g_settings.loaded = false;
    load_locked();
}

} // extern "C"
