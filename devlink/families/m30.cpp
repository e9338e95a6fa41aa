/* Command set of the M30 spectrometer family: the rows of the list in m30.h, one body per row
 * from the shapes of the core. */
#include "devlink/families/m30.h"

#include <stddef.h>

#include "devlink/families/m17.h"

CMD_FAMILY_ROWS(M30_COMMANDS)

extern "C" {

M30_COMMANDS(CMD_BODY)

CMD_STORED_DATA_ROWS(kRows, m30_stored_data_rows, m30_open_data, m30_request_data,
                     m30_read_data_chunk)

/* The common identification read with no buffer and no wait. */
int m30_ping(int id) { return m17_read_ident(id, NULL, 0); }

}  // extern "C"
