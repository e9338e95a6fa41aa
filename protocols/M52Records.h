// Device records of the M52 spectrometer family.
//
// Every record is a wire format: the message handlers copy the payload byte
// for byte into a block of the record's fixed size, and readers take the
// fields they need through little-endian accessors at fixed offsets. Bytes
// that no accessor names travel along unchanged.
#pragma once

#include "protocols/SpectrometerMessages.h"

// Key event pushed by the device (message 10003).
struct M52_keyboard_data : RecordBlock<8> {};
SONDREX_RECORD_SIZE(M52_keyboard_data, 8);

// Count totals (message 10005).
struct M52_total_data : RecordBlock<50> {
    // Gamma count rate, counts per second.
    quint32 cps() const { return get<quint32, 2>(); }
    // Neutron count rate, counts per second.
    quint32 nps() const { return get<quint32, 14>(); }
    // Dose rate per hour in nano-units of the unit (micro-units for R).
    float dose_rate() const { return get<float, 22>(); }
    // The unit as the device stores it: a number in a float.
    float dose_units() const { return get<float, 38>(); }
    // The unit selector readers use: 0 Gy, 1 Sv, 2 R, 3 rem (truncated);
    // a value no selector can come from (NaN, huge) reads as -1, not as UB.
    int doseUnit() const { return truncateUnit(dose_units()); }

    void set_cps(quint32 v) { set<quint32, 2>(v); }
    void set_nps(quint32 v) { set<quint32, 14>(v); }
    void set_dose_rate(float v) { set<float, 22>(v); }
    void set_dose_units(float v) { set<float, 38>(v); }
};
SONDREX_RECORD_SIZE(M52_total_data, 50);

// Raw pulse data (message 10006).
struct M52_pulse_data : RecordBlock<8220> {};
SONDREX_RECORD_SIZE(M52_pulse_data, 8220);

// The error conditions the device reports in M52_status::error_flags, by the
// value the word holds for each (0: no error).
enum M52StatusError : quint16 {
    M52ErrorNone = 0,
    M52ErrorGpp = 1,
    M52ErrorBattery = 2,
    M52ErrorGps = 3,
    M52ErrorLightSensor = 4,
    M52ErrorMotionSensor = 5,
    M52ErrorLeds = 6,
    M52ErrorWifi = 7,
    M52ErrorBt = 8,
    M52ErrorFsCfg = 9,
    M52ErrorFsAux = 10,
    M52ErrorFsData = 11,
};

// Device status (message 10007 and the reply of 8203).
struct M52_status : RecordBlock<372> {
    quint16 error_flags() const { return get<quint16, 0>(); }
    quint32 recording() const { return get<quint32, 48>(); }
    float latitude() const { return get<float, 182>(); }
    float longitude() const { return get<float, 186>(); }
    qint32 gps_valid() const { return get<qint32, 194>(); }
    // The position means something only while the device says it is valid.
    bool hasPosition() const { return gps_valid() != 0; }

    void set_error_flags(quint16 v) { set<quint16, 0>(v); }
    void set_recording(quint32 v) { set<quint32, 48>(v); }
    void set_latitude(float v) { set<float, 182>(v); }
    void set_longitude(float v) { set<float, 186>(v); }
    void set_gps_valid(qint32 v) { set<qint32, 194>(v); }
};
SONDREX_RECORD_SIZE(M52_status, 372);

// Nuclide identification results (message 10009).
struct M52_identify_results : RecordBlock<1463> {};
SONDREX_RECORD_SIZE(M52_identify_results, 1463);

// Progress of a long device operation (message 10012).
struct M52_progress_indication : RecordBlock<20> {};
SONDREX_RECORD_SIZE(M52_progress_indication, 20);

// Assay results (messages 10014 and 10017); only the code is read.
struct M52_assay_results : RecordBlock<688> {
    quint16 assay_code() const { return get<quint16, 0>(); }
    void set_assay_code(quint16 v) { set<quint16, 0>(v); }
};
SONDREX_RECORD_SIZE(M52_assay_results, 688);

// Text notice of the device (message 10016).
struct M52_message_event : RecordBlock<259> {};
SONDREX_RECORD_SIZE(M52_message_event, 259);

// Fixed header of the spectrum message 10002; the u32 channel counts follow
// at byte 126. Spectra travel as Spectrum, never as this record; the type
// exists for its registered name and for code that builds such a payload.
struct M52_spectrum_data : RecordBlock<126> {
    static constexpr std::size_t channelsOffset = 126;
    quint16 spectrum_code() const { return get<quint16, 0>(); }
    quint32 channel_count() const { return get<quint32, 2>(); }
    quint16 fwhm_hundredths() const { return get<quint16, 6>(); }
    quint16 sequence_num() const { return get<quint16, 8>(); }
    quint64 clock_time() const { return get<quint64, 108>(); }
    quint64 live_time() const { return get<quint64, 116>(); }
    quint16 total_count() const { return get<quint16, 124>(); }
};
SONDREX_RECORD_SIZE(M52_spectrum_data, 126);

// Stored object kinds the program reads with readFile.
enum M52StoredObject {
    M52SurveyIndexList = 1,   // one i32 survey index per stored survey record
    M52SurveyRecordObject = 3, // one SurveyRecord
    M52ScreenImage = 8,       // the device screen as an image file
};

// Most survey indices the index list can hold (a 40000-byte buffer).
constexpr int M52MaxSurveyIndices = 10000;

// One stored survey record (stored object kind 3), room for 60 points.
struct SurveyRecord : RecordBlock<5352> {
    static constexpr int maxPoints = 60;

    quint32 time() const { return get<quint32, 4>(); }
    // The point count as stored; pointCount() is the safe one to loop over.
    quint32 point_count() const { return get<quint32, 8>(); }
    int pointCount() const { return int(qMin<quint32>(point_count(), maxPoints)); }
    qint32 dose_unit() const { return get<qint32, 12>(); }

    quint32 count_rate(int j) const { return getAt<quint32>(556 + 4 * std::size_t(j), validPoint(j)); }
    float dose_rate(int j) const { return getAt<float>(1516 + 4 * std::size_t(j), validPoint(j)); }
    qint32 point_valid(int j) const { return getAt<qint32>(pointBase(j), validPoint(j)); }
    double latitude(int j) const { return getAt<double>(pointBase(j) + 4, validPoint(j)); }
    double longitude(int j) const { return getAt<double>(pointBase(j) + 12, validPoint(j)); }
    double altitude(int j) const { return getAt<double>(pointBase(j) + 20, validPoint(j)); }

private:
    static bool validPoint(int j) { return j >= 0 && j < maxPoints; }
    static std::size_t pointBase(int j) { return 1760 + 60 * std::size_t(j); }
};
SONDREX_RECORD_SIZE(SurveyRecord, 5352);

// The number of survey indices that really arrived in an index list: the
// count the device announced, cut to the bytes read and to the list's room.
inline int m52SurveyIndexCount(qint64 announced, qint64 bytesRead)
{
    const qint64 n = qMin(announced, bytesRead / 4);
    return int(qBound(qint64(0), n, qint64(M52MaxSurveyIndices)));
}

// Payload types as the signals name them ("std::tr1::shared_ptr<M52_status>").
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M52_spectrum_data>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M52_keyboard_data>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M52_total_data>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M52_pulse_data>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M52_status>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M52_progress_indication>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M52_assay_results>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M52_identify_results>)
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M52_message_event>)
