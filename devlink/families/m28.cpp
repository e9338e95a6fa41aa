/* Command set of the M28 spectrometer family: the rows of the list in m28.h, one body per row
 * from the shapes of the core, the stored-data rows and the ping; the identification check is
 * written out at the end. */
#include "devlink/families/m28.h"

#include "devlink/identify.h"

CMD_SPECTROMETER_FAMILY(M28_COMMANDS, m28)

extern "C" {

int m28_check_ident(int id, const DeviceFrame* frame, int* type) {
  return device_check_family("M28", id, frame, type);
}

}  // extern "C"
