/* Command set of the M72 family (identification letter 'Z'), the second generation of the M70
 * installation: every frame names its unit in the parameter field: the main unit at address 3
 * (600 ms unless noted), units at addresses 1 and 4, the power amplifier at 2, and the text and
 * identification reads at the caller's address (the `unit` argument right after the connection
 * id). Every function takes the wait flag last (the ping has none) and returns
 * device_transact's result: 0 done, 1 refused, 255 no reply, negative not sent (-1 also for a
 * bad argument). Values travel as little-endian u32, floats as IEEE single precision.
 * Plain C interface.
 */
#ifndef DEVLINK_FAMILIES_M72_H
#define DEVLINK_FAMILIES_M72_H

#include "devlink/frame.h"

#ifdef __cplusplus
extern "C" {
#endif

#define M72_WRITE_8012_DATA_MAX 39988

/* Main unit, 3. */
int m72_read_status(int id, void* buffer, int wait);                /* 828 bytes */
int m72_write_8010(int id, int a1, int a2, int a3, int a4, int wait);
/* {a1, a2, n, 0}: up to n bytes back (n < 0: -1). */
int m72_query_8011(int id, int a1, int a2, int n, void* buffer, int wait);
/* {a1, a2, a3, 1, a4}. */
int m72_write_8011(int id, int a1, int a2, int a3, int a4, int wait);
/* {a1, a2, u32 length}, then `length` data bytes (0 to 39988, else -1 before sending). */
int m72_write_8012(int id, int a1, int a2, int length, const void* data, int wait);
int m72_read_8016(int id, void* buffer, int wait);                  /* 44 bytes */
int m72_write_8017(int id, const void* record, int wait);           /* 44 bytes */
int m72_write_8018(int id, int a1, int wait);
int m72_write_8019(int id, int a1, int wait);
int m72_write_8020(int id, int a1, int wait);
int m72_write_8025(int id, int a1, int a2, int wait);
int m72_write_8060(int id, int a1, int wait);                       /* low byte of a1 */
/* The 8-byte record {u8 at 0, byte 1 unused, u32 at 2, u16 at 6} travels as 7 bytes with no
 * gap; 8065 brings them back into the same places (byte 1 untouched), only on result 0 with
 * all 7 bytes arrived. */
int m72_write_8061(int id, const void* record, int wait);
int m72_read_8065(int id, void* record, int wait);
int m72_read_8064(int id, void* buffer, int wait);                  /* 1 byte */
int m72_read_8066(int id, void* buffer, int wait);                  /* 480 bytes */
/* Low byte of a1, then the 48-byte record; 5000 ms. */
int m72_write_8067(int id, int a1, const void* record, int wait);
/* Caller's unit, 600 ms: an 8-byte text (buffer may be null, zeroed first) and up to 8 bytes
 * of identification text into a 9-byte buffer zeroed first. */
int m72_read_8001(int id, int unit, char* buffer, int wait);
int m72_read_ident(int id, int unit, char* buffer, int wait);
/* Unit 1. */
int m72_read_8001_unit1(int id, void* buffer, int wait);            /* as 8001, 500 ms */
int m72_read_8403(int id, void* buffer, int wait);                  /* 304 bytes, 1000 ms */
int m72_write_8404(int id, int a1, int wait);                       /* 1000 ms */
int m72_write_8405(int id, int a1, int wait);                       /* 1000 ms */
/* Power amplifier, unit 2 (1000 ms unless noted). */
int m72_read_pa_status(int id, void* buffer, int wait);             /* 100 bytes */
int m72_read_pa_params(int id, void* buffer, int wait);             /* 56 bytes */
int m72_write_pa_params(int id, const void* record, int wait);      /* 56 bytes, 4000 ms */
int m72_read_pa_8001(int id, void* buffer, int wait);               /* as 8001, 500 ms */
int m72_write_pa_8301(int id, int a1, int wait);
int m72_write_pa_8302(int id, int a1, int wait);
int m72_write_pa_8303(int id, int a1, int wait);
int m72_write_pa_8304(int id, int a1, int wait);
int m72_write_pa_8305(int id, int a1, int wait);
int m72_write_pa_8306(int id, float value, int wait);
int m72_write_pa_8310(int id, int a1, int wait);
/* Unit 4. */
int m72_exec_8505(int id, int wait);                                /* 4000 ms */
int m72_read_8501(int id, void* buffer, int wait);                  /* 76 bytes, 1000 ms */
int m72_write_8502(int id, const void* record, int wait);           /* 76 bytes, 4000 ms */
int m72_read_8503(int id, void* buffer, int wait);                  /* 112 bytes, 1000 ms */
int m72_write_8504(int id, int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8,
                   int wait);                                       /* 30000 ms */
int m72_ping(int id);                         /* 8007 to unit 3, 600 ms, not waited for */
int m72_check_ident(int id, const DeviceFrame* frame, int* type);

#ifdef __cplusplus
}
#endif

#endif
