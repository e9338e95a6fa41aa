/*
 * Connects the M52 spectrometer family to the shared coded-spectrometer code. The constructor
 * registers every payload type under the exact text the signals name. The member macros supply
 * bind, message dispatch and receiveData from this family's handler table. M52_METHODS expands
 * into one command method per listed command function, and the stored-file reader is built on the
 * family's stored-data row command.
 */
#include "protocols/M52Protocol.h"

#include "devlink/families/m52.h"
#include "protocols/CodedSpectrometer.h"

namespace {

using Messages = CodedSpectrometerMessages<M52Protocol, DeviceType::M52>;

// Reset bytesRead first, the chunk's status byte counts.
constexpr StoredDataCommands kStoredData{.rows = m52_stored_data_rows};

} // namespace

// ---------------------------------------------------------------------------

M52Protocol::M52Protocol()
{
    using detail::registerPayloadType;
    // The registered names are the strings receivers put in their text signatures, so each must
    // match its declared type letter for letter.
    registerPayloadType<std::tr1::shared_ptr<M52_spectrum_data>>("std::tr1::shared_ptr<M52_spectrum_data>");
    registerPayloadType<std::tr1::shared_ptr<M52_keyboard_data>>("std::tr1::shared_ptr<M52_keyboard_data>");
    registerPayloadType<std::tr1::shared_ptr<M52_total_data>>("std::tr1::shared_ptr<M52_total_data>");
    registerPayloadType<std::tr1::shared_ptr<M52_pulse_data>>("std::tr1::shared_ptr<M52_pulse_data>");
    registerPayloadType<std::tr1::shared_ptr<M52_status>>("std::tr1::shared_ptr<M52_status>");
    registerPayloadType<std::tr1::shared_ptr<M52_progress_indication>>("std::tr1::shared_ptr<M52_progress_indication>");
    registerPayloadType<std::tr1::shared_ptr<M52_assay_results>>("std::tr1::shared_ptr<M52_assay_results>");
    registerPayloadType<std::tr1::shared_ptr<M52_identify_results>>("std::tr1::shared_ptr<M52_identify_results>");
    registerPayloadType<std::tr1::shared_ptr<M52_message_event>>("std::tr1::shared_ptr<M52_message_event>");
    // Spectrum is registered as well, since spectra are delivered as Spectrum and not as
    // M52_spectrum_data.
    registerPayloadType<std::tr1::shared_ptr<Spectrum>>("std::tr1::shared_ptr<Spectrum>");
}

// Expands the shared spectrometer members with the M52 handler table and dispatch taken from
// CodedSpectrometerMessages.
SPECTROMETER_PROTOCOL_MEMBERS(M52Protocol, DeviceType::M52, Messages::handlers, Messages::dispatch)

// ---------------------------------------------------------------------------
// Command methods: each sends with the reply wait and is true on result 0.

#define M52_DEFINE(shape, method, function) SPECTROMETER_DEFINE(M52Protocol, shape, method, function)
M52_METHODS(M52_DEFINE)
#undef M52_DEFINE

SPECTROMETER_DEFINE_READ_FILE(M52Protocol, kStoredData)
