/* Run-time binding to FTDI's D2XX driver library.
 *
 * The driver is a closed vendor library that may or may not be installed, so
 * it is never linked: it is opened with dlopen on first use (the path is the
 * library setting of devlink/settings.h, "libftd2xx.so" unless changed) and
 * each function is looked up by name. Only the few types and constants this
 * library passes are declared here, written from the driver's documented
 * calling conventions. */
#ifndef DEVLINK_PLATFORM_FTDI_D2XX_H
#define DEVLINK_PLATFORM_FTDI_D2XX_H

#include <pthread.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* FtHandle;
typedef unsigned long FtStatus; /* ULONG in the driver's interface */
typedef uint32_t FtDword;       /* DWORD is 32 bits in the Linux build */

enum {
    FTDI_OK = 0,
    FTDI_DEVICE_NOT_FOUND = 2,
    FTDI_OPEN_BY_SERIAL_NUMBER = 1,
    FTDI_PURGE_RX = 1,
    FTDI_PURGE_TX = 2,
    FTDI_EVENT_RXCHAR = 1,
    FTDI_STOP_BITS_1 = 0,
    FTDI_STOP_BITS_15 = 1,
    FTDI_STOP_BITS_2 = 2,
    FTDI_PARITY_NONE = 0,
    FTDI_PARITY_ODD = 1,
    FTDI_PARITY_EVEN = 2,
    FTDI_FLOW_NONE = 0x0000,
    FTDI_FLOW_RTS_CTS = 0x0100,
    FTDI_SERIAL_SIZE = 16,      /* serial number field of the device details */
    FTDI_DESCRIPTION_SIZE = 64  /* description field of the device details */
};

/* The event object the Linux driver signals for FT_SetEventNotification: it
 * locks the mutex, sets the flag and signals the condition. */
typedef struct FtdiEventHandle {
    pthread_cond_t cond;
    pthread_mutex_t mutex;
    int flag;
} FtdiEventHandle;

/* The driver's functions, resolved by name. */
typedef struct FtdiDriver {
    FtStatus (*FT_OpenEx)(void* arg, FtDword flags, FtHandle* handle);
    FtStatus (*FT_Close)(FtHandle handle);
    FtStatus (*FT_Read)(FtHandle handle, void* buffer, FtDword size, FtDword* read);
    FtStatus (*FT_Write)(FtHandle handle, void* buffer, FtDword size, FtDword* written);
    FtStatus (*FT_SetEventNotification)(FtHandle handle, FtDword mask, void* param);
    FtStatus (*FT_GetStatus)(FtHandle handle, FtDword* rx_bytes, FtDword* tx_bytes, FtDword* events);
    FtStatus (*FT_CreateDeviceInfoList)(FtDword* count);
    FtStatus (*FT_GetDeviceInfoDetail)(FtDword index, FtDword* flags, FtDword* type, FtDword* id,
                                       FtDword* location, void* serial, void* description,
                                       FtHandle* handle);
    FtStatus (*FT_ReadEE)(FtHandle handle, FtDword offset, uint16_t* value);
    FtStatus (*FT_WriteEE)(FtHandle handle, FtDword offset, uint16_t value);
    FtStatus (*FT_EraseEE)(FtHandle handle);
    FtStatus (*FT_Purge)(FtHandle handle, unsigned long mask);
    FtStatus (*FT_SetTimeouts)(FtHandle handle, unsigned long read_ms, unsigned long write_ms);
    FtStatus (*FT_SetBaudRate)(FtHandle handle, unsigned long baud);
    FtStatus (*FT_SetDataCharacteristics)(FtHandle handle, unsigned char bits, unsigned char stop,
                                          unsigned char parity);
    FtStatus (*FT_SetFlowControl)(FtHandle handle, unsigned short flow, unsigned char xon,
                                  unsigned char xoff);
    /* Resolved for completeness; nothing calls them. */
    void* FT_GetDeviceInfoList;
    void* FT_GetQueueStatus;
} FtdiDriver;

/* The loaded driver, or null when the library or one of its functions cannot
 * be found. Loads on first use; a library that failed to load is tried again
 * on the next call, so installing the driver (or correcting the path setting)
 * takes effect without a restart. Once loaded it stays loaded. Thread-safe. */
const FtdiDriver* ftdi_driver_get(void);

#ifdef __cplusplus
}
#endif

#endif
