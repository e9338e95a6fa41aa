// Device records of the M34 spectrometer family.
//
// Wire formats only: the message handlers copy a payload byte for byte into a
// block of the record's fixed size (a short payload leaves the rest zero) and
// nothing in the program reads inside them yet, so they carry no accessors.
#pragma once

#include "protocols/SpectrometerMessages.h"

struct M34_keyboard_data : RecordBlock<8> {};            // message 10003
SONDREX_RECORD_SIZE(M34_keyboard_data, 8);
struct M34_total_data : RecordBlock<42> {};              // message 10005
SONDREX_RECORD_SIZE(M34_total_data, 42);
struct M34_pulse_data : RecordBlock<8220> {};            // message 10006
SONDREX_RECORD_SIZE(M34_pulse_data, 8220);
struct M34_status : RecordBlock<364> {};                 // message 10007, reply of 8203
SONDREX_RECORD_SIZE(M34_status, 364);
struct M34_identify_results : RecordBlock<1383> {};      // message 10009
SONDREX_RECORD_SIZE(M34_identify_results, 1383);
struct M34_progress_indication : RecordBlock<20> {};     // message 10012
SONDREX_RECORD_SIZE(M34_progress_indication, 20);
struct M34_connman_data : RecordBlock<638> {};           // message 10013
SONDREX_RECORD_SIZE(M34_connman_data, 638);
struct M34_assay_results : RecordBlock<676> {};          // message 10014
SONDREX_RECORD_SIZE(M34_assay_results, 676);
struct M34_message_event : RecordBlock<259> {};          // message 10016
SONDREX_RECORD_SIZE(M34_message_event, 259);
// The fixed header of the spectrum message 10002 (u32 channel values follow
// at byte 126). Spectra travel as Spectrum; the type exists for its
// registered name.
struct M34_spectrum_data : RecordBlock<126> {};
SONDREX_RECORD_SIZE(M34_spectrum_data, 126);

Q_DECLARE_METATYPE(std::tr1::shared_ptr<M34_spectrum_data>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M34_keyboard_data>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M34_total_data>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M34_pulse_data>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M34_status>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M34_progress_indication>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M34_connman_data>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M34_assay_results>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M34_identify_results>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M34_message_event>)
