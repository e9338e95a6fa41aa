// What M36Protocol and M56Protocol share besides their command methods: the message
// handlers they register, the dispatch of receiveData, the binding and the payload types
// they register, each written once over the protocol class (the two have signals of the
// same names, whose argument types name each family's records). Only the two protocol
// sources include it; each instantiates M36FamilyProtocol for its class.
#pragma once

#include <tr1/memory>

#include "protocols/M36Protocol.h"
#include "protocols/SpectrometerMessages.h"

namespace detail {

// The spectrum message of both families: the common places, the two floats the other way
// round (byte 14 is deviceFloat1, byte 28 deviceFloat2), with the family's FWHM divisor and
// further device fields. Made by a function, not copied from another source's layout, so no
// layout depends on the order in which the sources are initialised.
SpectrumLayout m36FamilySpectrumLayout(float fwhmDivisor = 100.0f,
                                       std::span<const SpectrumFieldRow> moreFields = {});

// The handlers of both families in registration order: nine shared ones, then, when the
// family has one, its handler of the on-the-fly spectrum (10017).
template <class P, int Kind, SpectrumBuilder Spectrum, FrameHandler Onfly = nullptr>
struct M36FamilyHandlers {
    static constexpr MessageHandlerRow all[] = {
        {10002, spectrumCallback<Kind, Spectrum>},
        {10005, recordCallback<SignalRecord<&P::totalData>, Kind>},
        {10006, recordCallback<SignalRecord<&P::pulseData>, Kind>},
        {10007, recordCallback<SignalRecord<&P::statusData>, Kind>},
        {10012, recordCallback<SignalRecord<&P::progressData>, Kind>},
        {10013, recordCallback<SignalRecord<&P::connmanData>, Kind>},
        {10014, recordCallback<SignalRecord<&P::assayResultsData>, Kind>},
        {10009, recordCallback<SignalRecord<&P::identifyResultsData>, Kind>},
        {10015, tagCallback<Kind, spectrometer_tags::kCsStabResults>},
        {10017, Onfly},
    };
    static std::span<const MessageHandlerRow> rows()
    {
        const std::span<const MessageHandlerRow> table{all};
        return table.back().handler ? table : table.first(table.size() - 1);
    }
};

// receiveData of both families: only the cs_stab_results tag, no assay-code split.
template <class P>
struct M36FamilyDispatch {
    using Dispatch = MessageDispatch<P>;
    static constexpr typename Dispatch::TagRow tags[] = {
        {spectrometer_tags::kCsStabResults, &P::csStabResultsData},
    };
    static inline const typename Dispatch::PayloadRow payloads[] = {
        recordRow<&P::totalData>(),           spectrumRow<P>(),
        recordRow<&P::pulseData>(),           recordRow<&P::statusData>(),
        recordRow<&P::progressData>(),        recordRow<&P::assayResultsData>(),
        recordRow<&P::identifyResultsData>(), recordRow<&P::connmanData>(),
    };
    static inline const Dispatch table{tags, kSpectrometerSpectra<P>, payloads};
};

} // namespace detail

template <class P>
void M36FamilyProtocol<P>::bind(int handle, QThread*)
{
    bindWithHandlers(*this, handle, P::messageHandlers());
}

template <class P>
bool M36FamilyProtocol<P>::receiveData(QVariant& data)
{
    return dispatchMessage(static_cast<P&>(*this), data, detail::M36FamilyDispatch<P>::table);
}

// The payload type names a family's constructor registers, in its order (the status record
// also under its shorter name).
#define M36_REGISTER_TYPE(Type, Name) \
    detail::registerPayloadType<std::tr1::shared_ptr<Type>>("std::tr1::shared_ptr<" #Name ">");
#define M36_FAMILY_REGISTER_TYPES(family)                                              \
    M36_REGISTER_TYPE(family##_spectrum_data, family##_spectrum_data)                  \
    M36_REGISTER_TYPE(family##_pulse_data, family##_pulse_data)                        \
    M36_REGISTER_TYPE(family##_status_data, family##_status)                           \
    M36_REGISTER_TYPE(family##_progress_indication, family##_progress_indication)      \
    M36_REGISTER_TYPE(family##_connman_data, family##_connman_data)                    \
    M36_REGISTER_TYPE(family##_assay_results, family##_assay_results)                  \
    M36_REGISTER_TYPE(family##_identify_results, family##_identify_results)            \
    M36_REGISTER_TYPE(family##_message_event, family##_message_event)
