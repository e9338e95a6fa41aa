/* Device file transfer: reading and writing device files and objects in chunks through the
 * file-transfer control (8402), chunk reads (8404) and chunk writes (8403).
 *
 * Two control forms exist. The path form addresses a file by name with a 44-byte control and
 * gets a 28-byte answer record (capacities, sizes, commit value). The kind form addresses an
 * object by kind with a 28-byte control and gets its answer only in the reply's parameter field
 * (the object size, or the free space). In both, the bytes one chunk moved come back in the
 * chunk reply's parameter field. Every family that moves files (M23, M24, M26, M32, M48) goes
 * through these functions.
 *
 * Results: 0 done; DEVFILE_CONTROL_FAILED (-128) when a control step did not transact; the
 * device's status byte when it refused a control; -1 for a chunk that failed, moved nothing,
 * moved more than asked or arrived short, for a file or object that does not fit, and for bad
 * arguments. Control steps always wait for their reply; the chunk wait flag decides only for the
 * chunk frames (without it no chunk count comes back, so reads end with -1 after the first
 * chunk, and writes count each piece as accepted).
 * Plain C interface.
 */
#ifndef DEVLINK_DEVFILE_H
#define DEVLINK_DEVFILE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DEVFILE_CONTROL_FAILED (-128)

/* Path-form control operations (u32 at offset 0 of the 44-byte control). */
#define DEVFILE_OP_CAPACITIES 1
#define DEVFILE_OP_SIZE 2
#define DEVFILE_OP_OPEN_READ 3
#define DEVFILE_OP_COMMIT 4

#define DEVFILE_CONTROL_SIZE 44 /* path-form control request */
#define DEVFILE_ANSWER_SIZE 28  /* its answer: seven u32 */
#define DEVFILE_NAME_SIZE 21    /* file name field (not terminated when full) */
#define DEVOBJ_CONTROL_SIZE 28  /* kind-form control request */
#define DEVOBJ_NAME_SIZE 16     /* object name field: at most 15 characters */
#define DEVOBJ_CHUNK 15360      /* kind-form piece size */

/* Operation 1 (time-out 250 ms): `capacity` receives the capacity available for a write
 * (answer field 20), `second` the second capacity value (field 24). Both optional, set to 0
 * first. 0, or -1 when the control fails or is refused. */
int devfile_read_info(int id, int* capacity, int* second);

/* Operation 2 (time-out 5500 ms): the file's size into `size` (optional, set to 0 first).
 * 0, or -1 when the control fails or is refused. `ignored` is not used (the control always
 * waits). */
int devfile_read_size(int id, const char* name, int* size, int ignored);

/* Reads the file `name` (at most 21 characters are sent) into `buffer` (capacity bytes): opens
 * it with operation 3 and the two selectors, then reads chunks of at most the smaller of the
 * device's chunk and `chunk_limit` until the smaller of the file's size and the capacity has
 * arrived. `bytes_read` (optional) receives the bytes read, also after a failed chunk (the
 * bytes before it stay in the buffer). */
int devfile_read(int id, const char* name, void* buffer, int capacity, uint32_t selector1,
                 uint32_t selector2, int chunk_limit, int* bytes_read, int timeout_ms,
                 int chunk_wait);

/* Writes `length` bytes of `data` to the file `name`: asks the capacities (operation 1), writes
 * the chunks, commits with operation 4, the name and the selectors. Data longer than the
 * device's free capacity gives -1 before any chunk is sent. `commit` (optional, set to 0 first)
 * receives the commit's answer field 8. The result is the commit's status byte (0 done). */
int devfile_write(int id, const char* name, const void* data, int length, uint32_t selector1,
                  uint32_t selector2, int chunk_limit, uint32_t* commit, int timeout_ms,
                  int chunk_wait);

/* 8405: no request, 8-byte reply, time-out 1000 ms; the transaction's result. */
int devfile_read_8405(int id, void* buffer, int wait);

/* One kind-form control {kind, a, b, name (at most 15 characters)}, time-out 3000 ms.
 * `parameter` (set to 0 first) receives the reply's parameter field. -128 when the transaction
 * fails, else the reply's status byte (0 when no reply was awaited). */
int devfile_send_control(int id, uint32_t kind, uint32_t a, uint32_t b, const char* name,
                         int* parameter, int wait);

/* Reads the object of `kind` into `buffer` (capacity bytes) in pieces of 15360 bytes. An
 * object larger than the capacity gives -1 before any chunk. */
int devfile_read_kind(int id, uint32_t kind, uint32_t a, uint32_t b, const char* name,
                      void* buffer, int capacity, int chunk_wait);

/* Writes `length` bytes as the object of `kind`: an all-zero control asks the free space
 * (too little gives -1 before any chunk), pieces of 15360 bytes follow, then the control
 * {kind, a, b, name} commits. The result is the commit's status byte (0 done). */
int devfile_write_kind(int id, uint32_t kind, uint32_t a, uint32_t b, const char* name,
                       const void* data, int length, int chunk_wait);

/* The M23 ping: the common identification request twice, without buffer or wait; the sum of
 * both send results. */
int m23_ping(int id);

#ifdef __cplusplus
}
#endif

#endif
