/* Command set of the M30 spectrometer family: the rows of the list in m30.h, one body per row
 * from the shapes of the core, the stored-data rows and the ping. */
#include "devlink/families/m30.h"

CMD_SPECTROMETER_FAMILY(M30_COMMANDS, m30)
