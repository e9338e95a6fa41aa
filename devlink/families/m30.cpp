/* Command set of the M30 spectrometer family: the rows of the list in m30.h, one body per row
 * from the shapes of the core, the stored-data rows and the ping; the identification check is
 * written out at the end. */
#include "devlink/families/m30.h"

#include "devlink/identify.h"

CMD_SPECTROMETER_FAMILY(M30_COMMANDS, m30)

extern "C" {

int m30_check_ident(int id, const DeviceFrame* frame, int* type) {
  return device_check_family("M30", id, frame, type);
}

}  // extern "C"
