/* Command set of the M34 spectrometer family: the rows of the list in m34.h, one body per row
 * from the shapes of the core, the stored-data rows and the ping. */
#include "devlink/families/m34.h"

CMD_SPECTROMETER_FAMILY(M34_COMMANDS, m34)
