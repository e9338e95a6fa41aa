// Log channels and error reports of the link library.
//
// One recursive mutex guards the channel table and the error state: channels
// may be registered while comm threads already log, and a hook may itself
// log. Every text is written with one call and flushed at once.
#include "devlink/log.h"

#include <errno.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

namespace {

struct LogChannel {
    char name[LOG_NAME_MAX + 1];
    char path[LOG_PATH_MAX + 1];
    int enabled;
    // Null when the channel writes to no file. It may point at a FILE that an earlier entry with
    // the same path opened.
    FILE* file;
    // Only an entry with this flag set closes its file, so a FILE shared by several entries is
    // closed once.
    int owns_file;
};

struct LogState {
    LogChannel channels[LOG_MAX_CHANNELS];
    int count = 0;
    LogHook hook = nullptr;
    FILE* error_file = nullptr;
    char error_path[LOG_PATH_MAX + 1] = {};
    int error_console = 0;
    int error_count = 0;
};

LogState g_log;
// Recursive because code that holds it locks it again on the same thread: open_log reports a
// failure through log_error while log_add_channel holds the lock, and a hook may itself log.
pthread_mutex_t g_log_mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

struct Guard {
    Guard() { pthread_mutex_lock(&g_log_mutex); }
    ~Guard() { pthread_mutex_unlock(&g_log_mutex); }
};

// Copies at most size - 1 bytes and always terminates; a null src gives an empty string. Example:
// a 25-character name put into the 20-byte name field keeps its first 19 characters.
void copy_text(char* dst, size_t size, const char* src)
{
    if (!src)
        src = "";
    size_t n = strnlen(src, size - 1);
    memcpy(dst, src, n);
    dst[n] = 0;
}

// The message may not be in buf, so callers must use the returned pointer.
const char* error_text(int errnum, char* buf, size_t size)
{
    // GNU strerror_r may return a static string instead of filling buf.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    return strerror_r(errnum, buf, size);
#else
    if (strerror_r(errnum, buf, size) != 0)
        snprintf(buf, size, "error %d", errnum);
    return buf;
#endif
}

void write_stamp(FILE* f, const char* suffix)
{
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char stamp[64];
    strftime(stamp, sizeof stamp, "%d/%m/%Y %H:%M:%S", &local);
    fprintf(f, "%s%s", stamp, suffix);
}

void report_open_failure(const char* path, int errnum);

// Formats before taking the lock, then routes the text. A null channel always reaches stdout or
// the hook, but never a file. A named channel follows its registered entry.
void print_message(const char* channel, bool stamped, const char* format, va_list ap)
{
    char text[LOG_TEXT_MAX];
    vsnprintf(text, sizeof text, format, ap);

    Guard guard;
    int enabled = 1;
    FILE* file = nullptr;
    if (channel) {
        if (g_log.count == 0)
            return;
        enabled = 0;
        // Scans from the newest entry, so when a name was registered twice the later entry
        // decides. An unknown name leaves enabled at 0 and file null, and the text is dropped.
        for (int i = g_log.count - 1; i >= 0; --i) {
            if (strcmp(g_log.channels[i].name, channel) == 0) {
                enabled = g_log.channels[i].enabled;
                file = g_log.channels[i].file;
                break;
            }
        }
    }
    if (enabled) {
        LogHook hook = g_log.hook;
        // The hook gets the channel (null for channel-less messages) and 0. A nonzero return
        // suppresses stdout but not the file write below.
        if (!hook || hook(channel, 0, text) == 0) {
            fputs(text, stdout);
            fflush(stdout);
        }
    }
    // The file write ignores the enabled flag, so a disabled channel still writes to its file.
    if (file) {
        if (stamped)
            write_stamp(file, " ");
        fputs(text, file);
        fflush(file);
    }
}

void error_message(const char* format, va_list ap)
{
    char text[LOG_TEXT_MAX];
    vsnprintf(text, sizeof text, format, ap);

    Guard guard;
    g_log.error_count++;
    if (g_log.error_console) {
        LogHook hook = g_log.hook;
        if (!hook || hook(LOG_CHANNEL_ERROR, 0, text) == 0) {
            fputs(text, stderr);
            fflush(stderr);
        }
    }
    if (g_log.error_file) {
        write_stamp(g_log.error_file, ":");
        fputs(text, g_log.error_file);
        fflush(g_log.error_file);
    }
}

void report_open_failure(const char* path, int errnum)
{
    char buf[256];
    log_error("Error opening logfile '%s': %s\n", path, error_text(errnum, buf, sizeof buf));
}

// A failed open is reported with the errno text and yields null; callers then return -1 before
// changing any state.
FILE* open_log(const char* path, int append)
{
    FILE* f = fopen(path, append ? "a" : "w");
    if (!f) {
        report_open_failure(path, errno);
        return nullptr;
    }
    return f;
}

} // namespace

extern "C" {

void log_unbuffer_std(void)
{
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stderr, nullptr, _IONBF, 0);
}

int log_add_channel(const char* name, int use_file, int enabled, int append, const char* path)
{
    if (!name)
        return -1;
    if (!path)
        path = "";
    Guard guard;
    if (g_log.count >= LOG_MAX_CHANNELS)
        return -1;

    FILE* shared = nullptr;
    bool found_shared = false;
    // Keeps the last entry whose path matches in its first LOG_PATH_MAX characters. A match is
    // used even when use_file is 0, so such a channel still writes to the shared file.
    for (int i = 0; i < g_log.count; ++i) {
        if (strncmp(g_log.channels[i].path, path, LOG_PATH_MAX) == 0) {
            shared = g_log.channels[i].file;
            found_shared = true;
        }
    }
    log_unbuffer_std();

    LogChannel entry{};
    copy_text(entry.name, sizeof entry.name, name);
    copy_text(entry.path, sizeof entry.path, path);
    entry.enabled = enabled;
    if (found_shared) {
        entry.file = shared;
        entry.owns_file = 0;
    } else if (use_file) {
        entry.file = open_log(path, append);
        if (!entry.file)
            return -1;
        // In append mode a newline goes first, which separates this run's lines from what the file
        // already held.
        if (append) {
            fputc('\n', entry.file);
            fflush(entry.file);
        }
        entry.owns_file = 1;
    }
    g_log.channels[g_log.count++] = entry;
    return 0;
}

int log_set_channel_enabled(const char* name, int enabled)
{
    if (!name)
        return -1;
    Guard guard;
    for (int i = 0; i < g_log.count; ++i) {
        if (strcmp(g_log.channels[i].name, name) == 0) {
            g_log.channels[i].enabled = enabled;
            return 0;
        }
    }
    return -1;
}

void log_set_hook(LogHook hook)
{
    Guard guard;
    g_log.hook = hook;
}

// Opens the new file before closing the old one. A null path with use_file, or a failed open,
// returns -1 and leaves the previous file, console flag and path in place.
int log_set_error_file(int use_file, int console, int append, const char* path)
{
    Guard guard;
    log_unbuffer_std();
    FILE* f = nullptr;
    if (use_file) {
        if (!path)
            return -1;
        f = open_log(path, append);
        if (!f)
            return -1;
    }
    if (g_log.error_file)
        fclose(g_log.error_file);
    g_log.error_file = f;
    g_log.error_console = console;
    copy_text(g_log.error_path, sizeof g_log.error_path, use_file ? path : "");
    return 0;
}

int log_reopen(void)
{
    Guard guard;
    for (int i = 0; i < g_log.count; ++i) {
        LogChannel& ch = g_log.channels[i];
        if (!ch.file || !ch.owns_file)
            continue;
        FILE* old = ch.file;
        fclose(old);
        FILE* f = fopen(ch.path, "a");
        // Entries sharing the old file follow it to the new one (or to none).
        for (int j = 0; j < g_log.count; ++j) {
            if (g_log.channels[j].file == old)
                g_log.channels[j].file = f;
        }
        // A failed reopen clears owns_file so that later reopens skip the entry. It also returns
        // at once, so later channels and the error file are not reopened in that call.
        if (!f) {
            ch.owns_file = 0;
            report_open_failure(ch.path, errno);
            return -1;
        }
    }
    if (g_log.error_file) {
        fclose(g_log.error_file);
        g_log.error_file = fopen(g_log.error_path, "a");
        if (!g_log.error_file) {
            report_open_failure(g_log.error_path, errno);
            return -1;
        }
    }
    return 0;
}

// First closes each owned file, then clears the file pointer of every entry, sharers included, so
// no entry keeps a closed FILE.
void log_close_all(void)
{
    Guard guard;
    for (int i = 0; i < g_log.count; ++i) {
        LogChannel& ch = g_log.channels[i];
        if (ch.file && ch.owns_file)
            fclose(ch.file);
    }
    for (int i = 0; i < g_log.count; ++i) {
        g_log.channels[i].file = nullptr;
        g_log.channels[i].owns_file = 0;
    }
    if (g_log.error_file) {
        fclose(g_log.error_file);
        g_log.error_file = nullptr;
    }
}

// log_close_all locks the recursive mutex a second time. Afterwards count is 0, so the next
// registration starts at index 0.
void log_reset(void)
{
    Guard guard;
    log_close_all();
    g_log.count = 0;
    g_log.hook = nullptr;
    g_log.error_console = 0;
    g_log.error_path[0] = 0;
    g_log.error_count = 0;
}

void log_print(const char* channel, const char* format, ...)
{
    if (!format)
        return;
    va_list ap;
    va_start(ap, format);
    print_message(channel, true, format, ap);
    va_end(ap);
}

void log_print_raw(const char* channel, const char* format, ...)
{
    if (!format)
        return;
    va_list ap;
    va_start(ap, format);
    print_message(channel, false, format, ap);
    va_end(ap);
}

// A null format returns before the report is counted.
void log_error(const char* format, ...)
{
    if (!format)
        return;
    va_list ap;
    va_start(ap, format);
    error_message(format, ap);
    va_end(ap);
}

int log_error_count(void)
{
    Guard guard;
    return g_log.error_count;
}

} // extern "C"
