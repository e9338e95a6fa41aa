/* Command set of the M60 family (identification letter 'O'): a unit-addressed installation
 * with a main board at the fixed unit address 2 (status, parameters, stepper motors), DSP units
 * at addresses the caller gives (the `unit` argument right after the connection id) and text
 * commands 8501 to 8509 carrying NUL-terminated texts of at most 63 bytes. The frame's
 * parameter field names the unit (8414 alone carries the time-out). Most unit commands wait
 * only 30 to 100 ms. Every function takes the wait flag last (the restart and the ping have
 * none) and returns device_transact's result: 0 done, 1 refused, 255 no reply, negative not
 * sent (-1 also for a bad argument). Values travel as little-endian u32, floats as IEEE single
 * precision. Plain C interface.
 */
#ifndef DEVLINK_FAMILIES_M60_H
#define DEVLINK_FAMILIES_M60_H

#include "devlink/frame.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Main board, unit 2. */
int m60_read_mb_status(int id, void* buffer, int wait);              /* 84 bytes, 80 ms */
int m60_read_mb_params(int id, void* buffer, int wait);              /* 228 bytes, 2000 ms */
int m60_write_mb_params(int id, const void* record, int wait);       /* 228 bytes, 500 ms */
int m60_read_steppers_status(int id, void* buffer, int wait);        /* 104 bytes, 80 ms */
/* Units at the caller's address. */
int m60_read_dsp_status(int id, int unit, void* buffer, int wait);   /* 232 bytes, 80 ms */
int m60_read_8401_100(int id, int unit, void* buffer, int wait);     /* 100 bytes, 80 ms */
int m60_read_dsp_params(int id, int unit, void* buffer, int wait);   /* 272 bytes, 30 ms */
int m60_write_dsp_params(int id, int unit, const void* record, int wait); /* 272, 500 ms */
int m60_read_8402_20(int id, int unit, void* buffer, int wait);      /* 20 bytes, 30 ms */
int m60_write_8403_20(int id, int unit, const void* record, int wait); /* 20 bytes, 500 ms */
int m60_read_8404(int id, int unit, void* buffer, int wait);         /* 12 bytes, 30 ms */
int m60_write_8405(int id, int unit, const void* record, int wait);  /* 12 bytes, 30 ms */
int m60_read_8406(int id, int unit, void* buffer, int wait);         /* 12 bytes, 30 ms */
int m60_write_8407(int id, int unit, const void* record, int wait);  /* 12 bytes, 30 ms */
int m60_write_8412(int id, int unit, int a1, int wait);              /* 30 ms */
int m60_write_8416(int id, int unit, int a1, int a2, int wait);      /* 30 ms */
int m60_write_8417(int id, int unit, const void* record, int wait);  /* 12 bytes, 30 ms */
/* {f1, f2, u32 a1, the first 4 bytes of `value`}; 8 bytes back into `value` (the request is
 * built before the reply lands, so one buffer serves both); 30 ms. */
int m60_query_8418(int id, int unit, float f1, float f2, int a1, void* value, int wait);
/* Parameter field 0 (the frame carries the time-out): 4-byte value; 3036 bytes; 1000 ms. */
int m60_query_8414(int id, int a1, void* buffer, int wait);
/* Texts: the text and its NUL, at most 63 bytes; a longer text is cut to 63 bytes and sent
 * without terminator (a UTF-8 text at a character boundary when the cut would split one, so it
 * may end in its NUL after all; a null text sends one zero byte). 8501, 8502: 100 ms; 8508:
 * 50 ms. */
int m60_write_8501(int id, int unit, const char* text, int wait);
int m60_write_8502(int id, int unit, const char* text, int wait);
int m60_write_8508(int id, int unit, const char* text, int wait);
/* u8 a1, the text cut to 62 bytes (a UTF-8 text at a character boundary), NUL; 500 ms. */
int m60_write_8503(int id, int unit, const char* text, int a1, int wait);
int m60_exec_8504(int id, int unit, int wait);                       /* 100 ms */
/* {u32 n, u32 a1}; reply {i32 length, data} of up to 4096 bytes. On result 0 *length (may be
 * null) receives the device's length and min(n, length, what arrived, 4092) data bytes go to
 * `buffer`; on any other result nothing is written. 100 ms. */
int m60_query_8505(int id, int unit, void* buffer, int a1, int n, int* length, int wait);
/* {u32 length, u32 a1, `length` data bytes} (length 0 to 4096, else -1 before sending); 4 bytes
 * back into `reply`; 500 ms. */
int m60_query_8506(int id, int unit, const void* data, int a1, int length, void* reply, int wait);
int m60_write_8507(int id, int unit, int a1, int wait);              /* 50 ms */
/* The text as 8501; 64 bytes back, whose first i32 goes to *result on result 0 (*result is 0
 * otherwise); 100 ms. */
int m60_query_8509(int id, int unit, const char* text, int* result, int wait);
/* 8-byte text, the buffer (may be null) zeroed first; 500 ms. */
int m60_read_8001(int id, int unit, char* buffer, int wait);
/* Up to 8 bytes of identification text into a 9-byte buffer zeroed first (may be null);
 * 500 ms. */
int m60_read_ident(int id, int unit, char* buffer, int wait);
int m60_restart(int id, int unit);                                   /* not waited for */
int m60_read_8100(int id, int unit, void* buffer, int wait);         /* 4 bytes, 20000 ms */
int m60_query_8101(int id, int unit, int index, void* buffer, int wait); /* u16; 64, 100 ms */
/* u16 index, then `length` data bytes (0 to 65532, else -1 before sending); 500 ms. */
int m60_write_8102(int id, int unit, int index, const void* data, int length, int wait);
int m60_write_8103(int id, int unit, int a1, int a2, int wait);      /* 300 ms */
int m60_write_8104(int id, int unit, const void* text, int wait);    /* 8 bytes, 1000 ms */
int m60_ping(int id);                          /* 8007 to unit 1, 500 ms, not waited for */
int m60_check_ident(int id, const DeviceFrame* frame, int* type);

#ifdef __cplusplus
}
#endif

#endif
