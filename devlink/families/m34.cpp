/* Command set of the M34 spectrometer family: the rows of the list in m34.h, one body per row
 * from the shapes of the core, the stored-data rows and the ping; the identification check is
 * written out at the end. */
#include "devlink/families/m34.h"

#include "devlink/identify.h"

CMD_SPECTROMETER_FAMILY(M34_COMMANDS, m34)

extern "C" {

int m34_check_ident(int id, const DeviceFrame* frame, int* type) {
  return device_check_family("M34", id, frame, type);
}

}  // extern "C"
