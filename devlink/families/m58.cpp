/* Command set of the M58 family, as rows of one table (shapes as devlink/command_shapes.h
 * lists them), made like every spectrometer family's file (rows, bodies, the stored-data rows
 * of 8210, 8211 and 8212, ping); only the identification check is written out by hand. */
#include "devlink/families/m58.h"

#include "devlink/command.h"
#include "devlink/command_shapes.h"
#include "devlink/identify.h"

#define M58_COMMANDS(X)                                        \
  /* function            command request reply timeout shape */ \
  X(m58_read_status,       8203,     0,  1132,  1000, READ)        \
  X(m58_read_params,       8201,     0,  1112,  1000, READ)        \
  X(m58_write_params,      8202,  1112,     0,  8000, WRITE)       \
  X(m58_write_8220,        8220,    12,     0,  1000, WRITE)       \
  X(m58_read_8221,         8221,     0,   224,  1000, READ)        \
  X(m58_read_8222,         8222,     0,    52,  1000, READ)        \
  X(m58_exec_8230,         8230,     0,     0,  1000, EXEC)        \
  X(m58_open_data,         8210,     4,     8,  3000, VALUE_QUERY) \
  X(m58_request_data,      8211,    68,    68, 20000, QUERY)       \
  X(m58_read_data_chunk,   8212,    12,  8178,  3000, QUERY_S)

CMD_SPECTROMETER_FAMILY(M58_COMMANDS, m58)

extern "C" {

int m58_check_ident(int id, const DeviceFrame* frame, int* type) {
  return device_check_family("M58", id, frame, type);
}

}  // extern "C"
