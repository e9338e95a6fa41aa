/* Command set of the M28 spectrometer family: the rows of the list in m28.h, one body per row
 * from the shapes of the core, the stored-data rows and the ping. */
#include "devlink/families/m28.h"

CMD_SPECTROMETER_FAMILY(M28_COMMANDS, m28)
