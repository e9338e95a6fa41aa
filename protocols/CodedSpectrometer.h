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

#include "protocols/SpectrometerCommands.h"
#include "protocols/SpectrometerMessages.h"

// The 21 signals of a coded spectrometer family, in their order, with its records named
// F_keyboard_data, F_total_data ... (moc expands the macro; receivers connect by the text
// signatures, "totalData(std::tr1::shared_ptr<M30_total_data>)").
#define CODED_SPECTROMETER_SIGNALS(F)                                          \
    void spectrumData(std::tr1::shared_ptr<Spectrum> spectrum);                \
    void assaySpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);           \
    void identSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);           \
    void csStabSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);          \
    void accumulatedSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);     \
    void bgCalibSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);         \
    void keyboardData(std::tr1::shared_ptr<F##_keyboard_data> key);            \
    void totalData(std::tr1::shared_ptr<F##_total_data> total);                \
    void total20HzData(int total20Hz);                                         \
    void pulseData(std::tr1::shared_ptr<F##_pulse_data> pulseData);            \
    void statusData(std::tr1::shared_ptr<F##_status> statusData);              \
    void connmanData(int eventNo);                                             \
    void lightSensorMonoData(int monochromatic);                               \
    void alarmData(int alarm);                                                 \
    void progressData(std::tr1::shared_ptr<F##_progress_indication> prog);     \
    void assayResultsData(std::tr1::shared_ptr<F##_assay_results> assay);      \
    void onflyAssayResultsData(std::tr1::shared_ptr<F##_assay_results> assay); \
    void identifyResultsData(std::tr1::shared_ptr<F##_identify_results> identify); \
    void csStabResultsData(int status);                                        \
    void messageData(std::tr1::shared_ptr<F##_message_event> message);         \
    void btManagerData(int eventNo);

// The command methods the coded spectrometer families share (shape, method, command
// function; protocols/SpectrometerCommands.h), for the family's function prefix p:
//   #define M30_METHODS(X) CODED_SPECTROMETER_METHODS(X, m30) X(U32, write8211, m30_write_8211) ...
#define CODED_SPECTROMETER_METHODS(X, p) \
    X(EXEC, restart, p##_restart)                                \
    X(EXEC, exec8210, p##_exec_8210)                             \
    X(EXEC, exec8220, p##_exec_8220)                             \
    X(EXEC, exec8221, p##_exec_8221)                             \
    X(EXEC, exec8304, p##_exec_8304)                             \
    X(EXEC, exec8305, p##_exec_8305)                             \
    X(EXEC, exec8306, p##_exec_8306)                             \
    X(EXEC, exec8308, p##_exec_8308)                             \
    X(EXEC, exec8309, p##_exec_8309)                             \
    X(EXEC, exec8310, p##_exec_8310)                             \
    X(EXEC, exec8313, p##_exec_8313)                             \
    X(EXEC, exec8314, p##_exec_8314)                             \
    X(EXEC, exec8326, p##_exec_8326)                             \
    X(EXEC, exec8331, p##_exec_8331)                             \
    X(EXEC, exec8333, p##_exec_8333)                             \
    X(EXEC, exec8361, p##_exec_8361)                             \
    X(EXEC, exec8400, p##_exec_8400)                             \
    X(EXEC, exec8401, p##_exec_8401)                             \
    X(EXEC, exec8431, p##_exec_8431)                             \
    X(EXEC, exec8450, p##_exec_8450)                             \
    X(EXEC, exec8455, p##_exec_8455)                             \
    X(EXEC, exec8456, p##_exec_8456)                             \
    X(EXEC, exec8470, p##_exec_8470)                             \
    X(EXEC, exec8520, p##_exec_8520)                             \
    X(EXEC, exec8566, p##_exec_8566)                             \
    X(EXEC, exec8567, p##_exec_8567)                             \
    X(EXEC, exec8570, p##_exec_8570)                             \
    X(EXEC, exec8571, p##_exec_8571)                             \
    X(EXEC_S, exec8225, p##_exec_8225)                           \
    /* 8041: Linux input key codes; 8311: 1 on, 0 off */         \
    X(U32, sendKey, p##_send_key)                                \
    X(U32, setDataRecording, p##_set_recording)                  \
    X(U32, write8031, p##_write_8031)                            \
    X(U32, write8205, p##_write_8205)                            \
    X(U32, write8215, p##_write_8215)                            \
    X(U32, write8307, p##_write_8307)                            \
    X(U32, write8325, p##_write_8325)                            \
    X(U32, write8332, p##_write_8332)                            \
    X(U32, write8360, p##_write_8360)                            \
    X(U32, write8370, p##_write_8370)                            \
    X(U32, write8428, p##_write_8428)                            \
    X(U32, write8460, p##_write_8460)                            \
    X(U32, write8540, p##_write_8540)                            \
    /* 8002: six i32 y, m, d, h, min, s; 8203: an M52_status */  \
    X(READ, getDateTime, p##_get_date_time)                      \
    X(READ, readParams, p##_read_params)                         \
    X(READ, readStatus, p##_read_status)                         \
    X(READ, read8001, p##_read_8001)                             \
    X(READ, read8204, p##_read_8204)                             \
    X(READ, read8319, p##_read_8319)                             \
    X(READ, read8330, p##_read_8330)                             \
    X(READ, read8421, p##_read_8421)                             \
    X(READ, read8424, p##_read_8424)                             \
    X(READ, read8572, p##_read_8572)                             \
    X(READ, read8574, p##_read_8574)                             \
    X(READ_S, read8345, p##_read_8345)                           \
    X(RECORD, setDateTime, p##_set_date_time)                    \
    X(RECORD, writeParams, p##_write_params)                     \
    X(RECORD, write8429, p##_write_8429)                         \
    X(RECORD, write8481, p##_write_8481)                         \
    X(RECORD, write8550, p##_write_8550)                         \
    X(RECORD, write8561, p##_write_8561)                         \
    X(RECORD, write8580, p##_write_8580)                         \
    X(RECORD_S, write8349, p##_write_8349)                       \
    X(QUERY_U32, query8321, p##_query_8321)                      \
    X(QUERY_U32, query8334, p##_query_8334)                      \
    X(QUERY_U32, query8530, p##_query_8530)                      \
    X(QUERY_U32, query8560, p##_query_8560)                      \
    X(QUERY_INDEX, query8480, p##_query_8480)                    \
    X(TEXT_8, write8011, p##_write_8011)                         \
    X(TEXT_255, write8432, p##_write_8432)                       \
    X(TEXT_255, write8510, p##_write_8510)                       \
    X(QUERY_TEXT_255, query8425, p##_query_8425)                 \
    X(QUERY_TEXT_255, query8426, p##_query_8426)                 \
    X(QUERY_TEXT_16_S, query8346, p##_query_8346)                \
    X(TWO_U32, write8315, p##_write_8315)                        \
    X(TWO_U32, write8420, p##_write_8420)                        \
    X(TWO_U16, write8018, p##_write_8018)                        \
    X(U32_U32_U16_U16, write8312, p##_write_8312)                \
    X(U32_PAD8, setDataMask, p##_set_message_mask)               \
    X(READ_U32, read8015, p##_read_8015)                         \
    X(READ_TWO_U16, read8017, p##_read_8017)                     \
    X(FLAGS_8301, write8301, p##_write_8301)                     \
    X(U16_TEXT255, write8427, p##_write_8427)                    \
    X(TEXT64_U16, write8438, p##_write_8438)                     \
    X(TEXT20_TEXT32, write8437, p##_write_8437)                  \
    X(TEXTS_140, write8435, p##_write_8435)                      \
    X(TEXTS_232, write8436, p##_write_8436)                      \
    X(F32_PAD68, write8551, p##_write_8551)                      \
    X(U32_NAME32, write8573, p##_write_8573)                     \
    X(VALUE_TEXT_280, write8320, p##_write_8320)                 \
    X(ACB_264_S, write8565, p##_write_8565)                      \
    X(NAME_KEY_S, write8350, p##_write_8350)                     \
    X(NAME_KEY_QUERY_S, query8353, p##_query_8353)               \
    X(NAMED_SPECTRUM_S, write8352, p##_write_8352)

// On-the-fly assay results share the record of the plain ones; the raised code tells them
// apart in receiveData (which lowers it again). Internal linkage: see kOnflyAssayCodeRaise.
template <class AssayRecord>
static void raiseOnflyAssayCode(AssayRecord& r)
{
    // The sum is cast to quint16, so a code whose sum with kOnflyAssayCodeRaise passes 65535 wraps
    // modulo 65536; the record is changed in place.
    r.set_assay_code(quint16(r.assay_code() + kOnflyAssayCodeRaise));
}

// P is the protocol class, whose signals give each record type through SignalRecord, and Kind is
// the type id passed to every callback. All members are static, so the struct serves only as a
// per-family holder of tables. handlers holds 16 rows: one spectrum callback, nine record
// callbacks and six tag callbacks. Its order is not ascending by id: 10005 comes before 10004, and
// 10009 after 10017. The ids 10014 and 10017 both post the record of assayResultsData, and only
// the 10017 row carries raiseOnflyAssayCode.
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

    // Each of the six tags posted by a tagCallback in handlers has one row here, pairing it with a
    // protocol signal that takes a single int: kGamma20Hz from 10004 goes to total20HzData,
    // kConnman from 10013 to connmanData, and so on. These are all six int signals of
    // CODED_SPECTROMETER_SIGNALS; every other signal of the family carries a pointer. The row
    // order differs from the handler order.
    static inline const typename Dispatch::TagRow tags[] = {
        {spectrometer_tags::kAlarms, &P::alarmData},
        {spectrometer_tags::kGamma20Hz, &P::total20HzData},
        {spectrometer_tags::kLightSensor, &P::lightSensorMonoData},
        {spectrometer_tags::kCsStabResults, &P::csStabResultsData},
        {spectrometer_tags::kBtManager, &P::btManagerData},
        {spectrometer_tags::kConnman, &P::connmanData},
    };

    // Nine rows. Seven are recordRow rows, each built from its signal: total, keyboard, pulse,
    // status, progress, message and identify results. One spectrumRow handles the spectrum posted
    // under 10002. One assayRow serves both assay signals, because 10014 and 10017 post the same
    // record type and only the raised assay code tells them apart.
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

    // The one table handed to dispatchMessage, built from three parts: integer tags through tags,
    // spectra through kSpectrometerSpectra<P>, and records through payloads. Each kind of posting
    // in handlers has its counterpart in one of them: tag callbacks in tags, the spectrum callback
    // in the spectra table, and record callbacks in payloads.
    static inline const Dispatch dispatch{tags, kSpectrometerSpectra<P>, payloads};
};
