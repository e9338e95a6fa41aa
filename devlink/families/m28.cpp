/* Command set of the M28 spectrometer family: the rows of the list in m28.h, one body per row
 * from the shapes of the core. */
#include "devlink/families/m28.h"

#include <stddef.h>

#include "devlink/families/m17.h"

CMD_FAMILY_ROWS(M28_COMMANDS)

extern "C" {

M28_COMMANDS(CMD_BODY)

CMD_STORED_DATA_ROWS(kRows, m28_stored_data_rows, m28_open_data, m28_request_data,
                     m28_read_data_chunk)

/* The common identification read with no buffer and no wait. */
int m28_ping(int id) { return m17_read_ident(id, NULL, 0); }

}  // extern "C"
