// Device records of the M36 and M56 spectrometer families.
//
// The two families send the same records under their own names (M36_total_data,
// M56_total_data ...): the same sizes, and nothing in this program reads a field of them.
// They stay distinct types so that a payload of one family never passes for the other's.
// Both sets are made from the one list below. Each record is its message's payload copied
// byte for byte: at most the payload, the rest of the record zero (recordCallback), never a
// read past the frame.
#pragma once

#include "protocols/SpectrometerMessages.h"

// record, size in bytes; message
#define M36_FAMILY_RECORDS(X, family)           \
    X(family##_total_data, 62)         /* 10005 */ \
    X(family##_pulse_data, 8220)       /* 10006 */ \
    X(family##_status_data, 200)       /* 10007 and the reply of readStatus (8203) */ \
    X(family##_identify_results, 1383) /* 10009 */ \
    X(family##_progress_indication, 20) /* 10012 */ \
    X(family##_connman_data, 638)      /* 10013: a record, where M52 sends a tag */ \
    X(family##_assay_results, 676)     /* 10014; no on-the-fly variant */

// Names only: registered as payload types, but no handler posts them (spectra travel as
// Spectrum).
#define M36_FAMILY_NAMES(X, family) \
    X(family##_spectrum_data)       \
    X(family##_message_event)

#define M36_DECLARE_RECORD(Record, Size)       \
    struct Record : RecordBlock<Size> {};      \
    SONDREX_RECORD_SIZE(Record, Size);         \
    Q_DECLARE_METATYPE(std::tr1::shared_ptr<Record>)
#define M36_DECLARE_NAME(Name) \
    struct Name {};            \
    Q_DECLARE_METATYPE(std::tr1::shared_ptr<Name>)

M36_FAMILY_RECORDS(M36_DECLARE_RECORD, M36)
M36_FAMILY_NAMES(M36_DECLARE_NAME, M36)
M36_FAMILY_RECORDS(M36_DECLARE_RECORD, M56)
M36_FAMILY_NAMES(M36_DECLARE_NAME, M56)
// M56 devices also name their on-the-fly spectra, which travel as Spectrum as well.
M36_DECLARE_NAME(M56_expanded_spectrum_data)

// The status record is also known under the shorter name the families register
// ("std::tr1::shared_ptr<M36_status>").
using M36_status = M36_status_data;
using M56_status = M56_status_data;
