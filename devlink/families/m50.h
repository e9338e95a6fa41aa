/* Command set of the M50 family (identification letter 'K'): several units behind one
 * connection, each frame naming its unit in the parameter field: the condenser at the fixed
 * address 5, evaporator, heater and operator-panel (HMI) units at addresses the caller gives
 * (the `unit` argument right after the connection id). Every function takes the wait flag last
 * (pings have none), waits 200 ms unless noted and returns device_transact's result: 0 done,
 * 1 refused, 255 no reply, negative not sent (-1 also for a bad argument). Values travel as
 * little-endian u32 unless noted. Plain C interface.
 */
#ifndef DEVLINK_FAMILIES_M50_H
#define DEVLINK_FAMILIES_M50_H

#include "devlink/frame.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Condenser, unit 5. */
int m50_read_cond_params(int id, void* buffer, int wait);               /* 120 bytes */
int m50_write_cond_params(int id, const void* record, int wait);        /* 120 bytes */
int m50_read_cond_status(int id, void* buffer, int wait);               /* 136 bytes */
int m50_write_cond_8413(int id, const void* record, int wait);          /* 20 bytes */
/* Units at the caller's address. */
int m50_read_evap_params(int id, int unit, void* buffer, int wait);     /* 168 bytes */
int m50_write_evap_params(int id, int unit, const void* record, int wait);
int m50_read_evap_status(int id, int unit, void* buffer, int wait);     /* 140 bytes */
int m50_write_evap_8414(int id, int unit, const void* record, int wait); /* 12 bytes */
int m50_read_heater_params(int id, int unit, void* buffer, int wait);   /* 108 bytes */
int m50_write_heater_params(int id, int unit, const void* record, int wait);
int m50_read_heater_status(int id, int unit, void* buffer, int wait);   /* 152 bytes */
int m50_write_heater_8412(int id, int unit, const void* record, int wait); /* 12 bytes */
int m50_read_hmi_params(int id, int unit, void* buffer, int wait);      /* 8 bytes */
int m50_write_hmi_params(int id, int unit, const void* record, int wait);
int m50_read_hmi_status(int id, int unit, void* buffer, int wait);      /* 54 bytes */
int m50_write_hmi_8411(int id, int unit, const void* record, int wait); /* 3 bytes */
int m50_read_8415(int id, int unit, void* buffer, int wait);            /* 80 bytes */
int m50_exec_8416(int id, int unit, int wait);
/* 8-byte text, the buffer (may be null) zeroed first. */
int m50_read_8001(int id, int unit, char* buffer, int wait);
/* Up to 8 bytes of identification text into an 8-byte buffer zeroed first (may be null). */
int m50_read_ident(int id, int unit, char* buffer, int wait);
int m50_restart(int id, int unit, int wait);
int m50_read_8100(int id, int unit, void* buffer, int wait);            /* 4 bytes, 60000 ms */
int m50_query_8101(int id, int unit, int index, void* buffer, int wait); /* u16; 64, 500 ms */
/* u16 index, then `length` data bytes (0 to 65532, else -1 before sending); 500 ms. */
int m50_write_8102(int id, int unit, int index, const void* data, int length, int wait);
int m50_write_8103(int id, int unit, int a1, int a2, int wait);         /* 30000 ms */
int m50_write_8104(int id, int unit, const void* text, int wait);       /* 8 bytes */
/* The identification probe: 8007 to unit 1, no payload, not waited for. */
int m50_ping(int id);
int m50_check_ident(int id, const DeviceFrame* frame, int* type);

#ifdef __cplusplus
}
#endif

#endif
