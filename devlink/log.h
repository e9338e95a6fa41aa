/* Log channels of the link library.
 *
 * Logging is silent until a caller registers channels: a message on a
 * channel nobody registered goes nowhere. A registered channel writes to
 * standard output when enabled (or hands the text to the hook) and to its
 * log file when it has one, each file line stamped "%d/%m/%Y %H:%M:%S ".
 * Error reports go to standard error only while the console flag of
 * log_set_error_file is on (off at start) and to the error file if set.
 *
 * Never log a secret in clear: connection strings carrying a Bluetooth PIN
 * are logged through settings_mask_pin() (devlink/settings.h).
 */
#ifndef DEVLINK_LOG_H
#define DEVLINK_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

/* Channel names used by the library. */
#define LOG_CHANNEL_COMM "COMM"
#define LOG_CHANNEL_BT "BT"
#define LOG_CHANNEL_NET "NET"
#define LOG_CHANNEL_NET_BROADCAST "NET_BROADCAST"
#define LOG_CHANNEL_SERIAL "SERIAL"
#define LOG_CHANNEL_FTDI "FTDI"
#define LOG_CHANNEL_USBUNIV "USBUNIV"
/* Channel name under which error reports are offered to the hook. */
#define LOG_CHANNEL_ERROR "ERROR"

#define LOG_MAX_CHANNELS 25
#define LOG_NAME_MAX 19
#define LOG_PATH_MAX 255
#define LOG_TEXT_MAX 10000

/* Offered every enabled message (and every error report shown on the
 * console); nonzero means the hook took the text and it is not printed. */
typedef int (*LogHook)(const char* channel, int zero, const char* text);

/* Registers a channel; with use_file the path is opened ("a" when append,
 * else "w"); a path already registered shares that file. 0, or -1 when the
 * file cannot be opened or the table (25 entries) is full. */
int log_add_channel(const char* name, int use_file, int enabled, int append, const char* path);
/* Enabled flag of the first channel of that name; 0, or -1 when none. */
int log_set_channel_enabled(const char* name, int enabled);
/* Installs the hook; NULL removes it. */
void log_set_hook(LogHook hook);
/* Error file (none when use_file is 0) and console flag; 0 or -1. */
int log_set_error_file(int use_file, int console, int append, const char* path);
/* Reopens every channel file and the error file in append mode; 0 or -1. */
int log_reopen(void);
/* Closes every file a channel opened and the error file; channels stay
 * registered but write to no file afterwards. */
void log_close_all(void);
/* Forgets every channel, the hook and the error state (tests, restarts). */
void log_reset(void);

void log_print(const char* channel, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
/* As log_print without the time stamp in the file. */
void log_print_raw(const char* channel, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void log_error(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
/* Number of error reports made since start. */
int log_error_count(void);
/* Switches standard output and standard error to unbuffered. */
void log_unbuffer_std(void);

#ifdef __cplusplus
}
#endif

#endif /* DEVLINK_LOG_H */
