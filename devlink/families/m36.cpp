/* Command sets of the M36 and M56 spectrometer families: one table of rows, two prefixes.
 *
 * The rows come from the list M36_COMMANDS in m36.h; the function bodies are the core's
 * shapes (devlink/command_shapes.h), instantiated once under m36_ and once under m56_ over
 * the same rows, so the two families cannot put different bytes on the wire.
 */
#include "devlink/families/m36.h"
#include "devlink/families/m56.h"

#include "devlink/command.h"
#include "devlink/command_shapes.h"
#include "devlink/identify.h"

namespace {

#define M36_ROW_INDEX(name, command, request, reply, timeout, shape) \
  CMD_ROW_INDEX(m36_##name, command, request, reply, timeout, shape)
#define M36_ROW(name, command, request, reply, timeout, shape) \
  CMD_ROW(m36_##name, command, request, reply, timeout, shape)

enum M36RowIndex { M36_COMMANDS(M36_ROW_INDEX) };
const DeviceCommand M36_ROWS[] = {M36_COMMANDS(M36_ROW)};

/* The M56 names index the same rows. */
#define M56_ROW_ALIAS(name, command, request, reply, timeout, shape) \
  m56_##name##_row = m36_##name##_row,
enum M56RowIndex { M36_COMMANDS(M56_ROW_ALIAS) };

}  // namespace

extern "C" {

#define M36_DEFINE(name, command, request, reply, timeout, shape) \
  CMD_SHAPE_##shape(M36_ROWS, m36_##name)
#define M56_DEFINE(name, command, request, reply, timeout, shape) \
  CMD_SHAPE_##shape(M36_ROWS, m56_##name)
M36_COMMANDS(M36_DEFINE)
M36_COMMANDS(M56_DEFINE)

/* What each prefix adds by hand: the ping is the common identification request sent once
 * without waiting, and the identification check differs only in the family it names. */
#define M36_DEFINE_FAMILY(prefix, family)                                                 \
  int prefix##_ping(int id) { return device_cmd_ping_ident(id, 1); }                      \
  int prefix##_check_ident(int id, const DeviceFrame* frame, int* type) {                \
    return device_check_family(family, id, frame, type);                                 \
  }
M36_DEFINE_FAMILY(m36, "M36")
M36_DEFINE_FAMILY(m56, "M56")

CMD_STORED_DATA_ROWS(M36_ROWS, m36_stored_data_rows, m36_open_data, m36_request_data,
                     m36_read_data_chunk)

}  // extern "C"
