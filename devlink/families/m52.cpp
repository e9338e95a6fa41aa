/* Command set of the M52 spectrometer family: the rows of the list in m52.h, one body per row
 * from the shapes of the core, the stored-data rows and the ping; only the sized chunk read and
 * the identification check are written out by hand at the end. */
#include "devlink/families/m52.h"

#include "devlink/identify.h"

CMD_SPECTROMETER_FAMILY(M52_COMMANDS, m52)

extern "C" {

/* The chunk read, also reporting the reply bytes copied, so that a chunk whose reply fell
 * short of its own length field is never taken for data. */
int m52_read_data_chunk_sized(int id, const void* request, void* reply,
                              uint32_t* reply_length, uint32_t* status, int wait) {
  int copied = 0;
  const int result = device_cmd_status(id, &kRows[m52_read_data_chunk_row], request, reply,
                                       status, &copied, wait);
  if (reply_length) *reply_length = copied > 0 ? (uint32_t)copied : 0;
  return result;
}

int m52_check_ident(int id, const DeviceFrame* frame, int* type) {
  return device_check_family("M52", id, frame, type);
}

}  // extern "C"
