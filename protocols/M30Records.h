// Device records of the M30 spectrometer family: plain byte blocks of the sizes the device
// sends, copied byte for byte from the message payloads; only the assay code is read.
#pragma once

#include "protocols/SpectrometerMessages.h"

// In the order the protocol registers their payload names.
#define M30_RECORDS(X)                                      \
    X(M30_spectrum_data, RecordBlock, 126) /* header only */ \
    X(M30_keyboard_data, RecordBlock, 8)                    \
    X(M30_total_data, RecordBlock, 50)                      \
    X(M30_pulse_data, RecordBlock, 8220)                    \
    X(M30_status, RecordBlock, 372)                         \
    X(M30_progress_indication, RecordBlock, 20)             \
    X(M30_assay_results, AssayResultsBlock, 676)            \
    X(M30_identify_results, RecordBlock, 1383)              \
    X(M30_message_event, RecordBlock, 259)

M30_RECORDS(SONDREX_DEFINE_RECORD)
M30_RECORDS(SONDREX_DECLARE_RECORD_PAYLOAD)
