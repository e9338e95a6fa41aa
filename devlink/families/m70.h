/* Command set of the M70 family (identification letter 'Z'): a unit-addressed installation
 * whose main unit takes parameter field 0 (the frame carries the time-out, 600 ms) and whose
 * power amplifier sits at unit address 2 (1000 ms unless noted). Files come from the device as
 * 9003 messages (reassembled by the device layer). Every function takes the connection id
 * first and the wait flag last (the ping has none) and returns device_transact's result:
 * 0 done, 1 refused, 255 no reply, negative not sent (-1 also for a bad argument). Values
 * travel as little-endian u32, floats as IEEE single precision. Plain C interface.
 */
#ifndef DEVLINK_FAMILIES_M70_H
#define DEVLINK_FAMILIES_M70_H

#include "devlink/frame.h"

#ifdef __cplusplus
extern "C" {
#endif

#define M70_WRITE_8012_DATA_MAX 39988

/* Main unit. */
int m70_read_status(int id, void* buffer, int wait);                /* 168 bytes */
int m70_write_8004(int id, int a1, int a2, int a3, int wait);
int m70_write_8005(int id, int a1, int wait);
int m70_write_8006(int id, int a1, int wait);
int m70_write_8008(int id, int a1, int wait);
int m70_write_8010(int id, int a1, int a2, int a3, int a4, int wait);
/* {a1, a2, n, 0}: up to n bytes back (n < 0: -1). */
int m70_query_8011(int id, int a1, int a2, int n, void* buffer, int wait);
/* {a1, a2, a3, 1, a4}. */
int m70_write_8011(int id, int a1, int a2, int a3, int a4, int wait);
/* {a1, a2, u32 length}, then `length` data bytes (0 to 39988, else -1 before sending). */
int m70_write_8012(int id, int a1, int a2, int length, const void* data, int wait);
/* The ten values, then a1 again (44 bytes). */
int m70_write_8015(int id, int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8,
                   int a9, int a10, int wait);
int m70_read_8016(int id, void* buffer, int wait);                  /* 36 bytes */
int m70_write_8017(int id, const void* record, int wait);           /* 36 bytes */
int m70_write_8018(int id, int a1, int wait);
int m70_write_8019(int id, int a1, int wait);
int m70_write_8020(int id, int a1, int wait);
int m70_write_8024(int id, int a1, int wait);
int m70_write_8025(int id, int a1, int a2, int wait);
/* 8-byte text, the buffer (may be null) zeroed first. */
int m70_read_8001(int id, void* buffer, int wait);
/* Up to 8 bytes of identification text into a 9-byte buffer zeroed first (may be null). */
int m70_read_ident(int id, char* buffer, int wait);
/* Power amplifier, unit 2. */
int m70_read_pa_status(int id, void* buffer, int wait);             /* 100 bytes */
int m70_read_pa_params(int id, void* buffer, int wait);             /* 56 bytes */
int m70_write_pa_params(int id, const void* record, int wait);      /* 56 bytes, 4000 ms */
int m70_read_pa_8001(int id, void* buffer, int wait);              /* as 8001, 500 ms */
int m70_write_pa_8301(int id, int a1, int wait);
int m70_write_pa_8302(int id, int a1, int wait);
int m70_write_pa_8303(int id, int a1, int wait);
int m70_write_pa_8304(int id, int a1, int wait);
int m70_write_pa_8305(int id, int a1, int wait);
int m70_write_pa_8306(int id, float value, int wait);
int m70_write_pa_8310(int id, int a1, int wait);
int m70_ping(int id);                         /* 8007, parameter 0, 600 ms, not waited for */
int m70_check_ident(int id, const DeviceFrame* frame, int* type);

#ifdef __cplusplus
}
#endif

#endif
