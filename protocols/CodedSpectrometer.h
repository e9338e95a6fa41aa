// The message set of the coded spectrometer families (M52 and M30): the same 16 message ids
// registered in one order, a spectrum whose code picks its type, tag lists, assay results
// under two ids, and the dispatch of their receiveData. What differs between the families is
// only their record types and type id, and those come from the protocol class itself: each
// handler posts the record type that the matching signal carries.
//
//   using Messages = CodedSpectrometerMessages<M30Protocol, DeviceType::M30>;
//   registerMessageHandlers(handle, Messages::handlers);
//   return dispatchMessage(*this, data, Messages::dispatch);
#pragma once

#include "protocols/SpectrometerMessages.h"

namespace spectrometer_tags {

inline constexpr char kGamma20Hz[] = "gamma_20hz";
inline constexpr char kLightSensor[] = "light_sensor";
inline constexpr char kAlarms[] = "alarms";
inline constexpr char kConnman[] = "connman";
inline constexpr char kCsStabResults[] = "cs_stab_results";
inline constexpr char kBtManager[] = "bt_manager";

} // namespace spectrometer_tags

// The record type a record signal of P carries (std::tr1::shared_ptr<Record>).
template <auto Signal>
using SignalRecord = typename SignalTraits<Signal>::Arg::element_type;

// On-the-fly assay results share the record of the plain ones; the raised code tells them
// apart in receiveData (which lowers it again). Internal linkage: see kOnflyAssayCodeRaise.
template <class AssayRecord>
static void raiseOnflyAssayCode(AssayRecord& r)
{
    r.set_assay_code(quint16(r.assay_code() + kOnflyAssayCodeRaise));
}

template <class P, int Kind>
struct CodedSpectrometerMessages {
    using Assay = SignalRecord<&P::assayResultsData>;
    using Dispatch = MessageDispatch<P>;

    // The handlers in registration order.
    static inline const MessageHandlerRow handlers[] = {
        {10002, spectrumCallback<Kind, &spectrumFromLayout<kSpectrometerSpectrumLayout>>},
        {10003, recordCallback<SignalRecord<&P::keyboardData>, Kind>},
        {10005, recordCallback<SignalRecord<&P::totalData>, Kind>},
        {10004, tagCallback<Kind, spectrometer_tags::kGamma20Hz>},
        {10006, recordCallback<SignalRecord<&P::pulseData>, Kind>},
        {10007, recordCallback<SignalRecord<&P::statusData>, Kind>},
        {10010, tagCallback<Kind, spectrometer_tags::kLightSensor>},
        {10011, tagCallback<Kind, spectrometer_tags::kAlarms>},
        {10012, recordCallback<SignalRecord<&P::progressData>, Kind>},
        {10013, tagCallback<Kind, spectrometer_tags::kConnman>},
        {10014, recordCallback<Assay, Kind>},
        {10017, recordCallback<Assay, Kind, raiseOnflyAssayCode<Assay>>},
        {10009, recordCallback<SignalRecord<&P::identifyResultsData>, Kind>},
        {10015, tagCallback<Kind, spectrometer_tags::kCsStabResults>},
        {10016, recordCallback<SignalRecord<&P::messageData>, Kind>},
        {10018, tagCallback<Kind, spectrometer_tags::kBtManager>},
    };

    static inline const typename Dispatch::TagRow tags[] = {
        {spectrometer_tags::kAlarms, &P::alarmData},
        {spectrometer_tags::kGamma20Hz, &P::total20HzData},
        {spectrometer_tags::kLightSensor, &P::lightSensorMonoData},
        {spectrometer_tags::kCsStabResults, &P::csStabResultsData},
        {spectrometer_tags::kBtManager, &P::btManagerData},
        {spectrometer_tags::kConnman, &P::connmanData},
    };

    // By the spectrum's type, in the order the device codes are tested.
    static inline const typename Dispatch::SpectrumRow spectra[] = {
        {1, &P::spectrumData},
        {3, &P::assaySpectrumData},
        {6, &P::identSpectrumData},
        {4, &P::csStabSpectrumData},
        {2, &P::accumulatedSpectrumData},
        {5, &P::bgCalibSpectrumData},
    };

    static inline const typename Dispatch::PayloadRow payloads[] = {
        recordRow<&P::totalData>(),
        spectrumRow<P>(),
        recordRow<&P::keyboardData>(),
        recordRow<&P::pulseData>(),
        recordRow<&P::statusData>(),
        recordRow<&P::progressData>(),
        recordRow<&P::messageData>(),
        assayRow<&P::assayResultsData, &P::onflyAssayResultsData>(),
        recordRow<&P::identifyResultsData>(),
    };

    static inline const Dispatch dispatch{tags, spectra, payloads};
};
