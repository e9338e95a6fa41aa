// Device records of the M28 spectrometer family: plain byte blocks of the sizes the device
// sends, copied byte for byte from the message payloads; nothing reads their fields.
#pragma once

#include <QList>
#include <QStringList>

#include "protocols/SpectrometerMessages.h"

// The records whose payload names the protocol registers, in its order.
#define M28_RECORDS(X)                                      \
    X(M28_spectrum_data, RecordBlock, 228) /* header only */ \
    X(M28_keyboard_data, RecordBlock, 8)                    \
    X(M28_pulse_data, RecordBlock, 8220)                    \
    X(M28_status, RecordBlock, 356)                         \
    X(M28_progress_indication, RecordBlock, 20)             \
    X(M28_connman_data, RecordBlock, 638)                   \
    X(M28_cs_calib_data, RecordBlock, 12)

M28_RECORDS(SONDREX_DEFINE_RECORD)
M28_RECORDS(SONDREX_DECLARE_RECORD_PAYLOAD)

// Count totals (message 10005): delivered, but no name is registered for it.
SONDREX_DEFINE_RECORD(M28_total_data, RecordBlock, 42)
SONDREX_DECLARE_RECORD_PAYLOAD(M28_total_data, RecordBlock, 42)

// The identification results signal's payload; no handler posts it.
Q_DECLARE_METATYPE(std::tr1::shared_ptr<QList<QStringList>>)
