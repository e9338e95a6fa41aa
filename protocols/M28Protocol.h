#pragma once

// Protocol class of the M28 spectrometer family (type id 11).
//
// Bound to an open connection it registers 13 message handlers; on the GUI thread it turns
// what they post into its 14 signals. It departs from the M52 message set: spectra carry
// no code (message 10002 is a live spectrum, 10008, registered by this family alone, an
// accumulated one with a device value), in a layout of their own; 10013 and 10015 carry
// records and 10014 is the tag "message"; there are no assay results. Its command methods
// send the M28 command set and wait for the reply; each is true exactly when the device
// accepted the command. While unbound they send on handle -1, which the link library
// refuses.

#include <QObject>
#include <QThread>
#include <QVariant>

#include <span>
#include <tr1/memory>

#include "device/Protocol.h"
#include "device/Spectrum.h"
#include "protocols/M28Records.h"
#include "protocols/SpectrometerCommands.h"

// The M28 command methods: shape, method, command function (devlink/families/m28.h).
#define M28_METHODS(X)                                       \
    X(EXEC, restart, m28_restart)                            \
    X(EXEC, exec8210, m28_exec_8210)                         \
    X(EXEC, exec8220, m28_exec_8220)                         \
    X(EXEC, exec8221, m28_exec_8221)                         \
    X(EXEC, exec8306, m28_exec_8306)                         \
    X(EXEC, exec8308, m28_exec_8308)                         \
    X(EXEC, exec8326, m28_exec_8326)                         \
    X(EXEC, exec8331, m28_exec_8331)                         \
    X(EXEC, exec8333, m28_exec_8333)                         \
    X(EXEC, exec8340, m28_exec_8340)                         \
    X(EXEC, exec8341, m28_exec_8341)                         \
    X(EXEC, exec8400, m28_exec_8400)                         \
    X(EXEC, exec8401, m28_exec_8401)                         \
    X(EXEC, exec8431, m28_exec_8431)                         \
    X(EXEC, exec8470, m28_exec_8470)                         \
    X(EXEC, exec8471, m28_exec_8471)                         \
    X(EXEC, exec8490, m28_exec_8490)                         \
    /* 8016: u32 mask; 8041: key code */                     \
    X(U32, setDataMask, m28_set_message_mask)                \
    X(U32, sendKey, m28_send_key)                            \
    X(U32, write8031, m28_write_8031)                        \
    X(U32, write8310, m28_write_8310)                        \
    X(U32, write8332, m28_write_8332)                        \
    X(U32, write8350, m28_write_8350)                        \
    X(U32, write8428, m28_write_8428)                        \
    X(U32, write8450, m28_write_8450)                        \
    X(U32, write8465, m28_write_8465)                        \
    /* 8311: 1 on, 0 off */                                  \
    X(U32_PAD8, setDataRecording, m28_set_recording)         \
    X(U32_PAD8, write8205, m28_write_8205)                   \
    X(U32_PAD8, write8215, m28_write_8215)                   \
    /* 8002: six i32 y, m, d, h, min, s; 8203: an M28_status */ \
    X(READ, read8001, m28_read_8001)                         \
    X(READ, getDateTime, m28_get_date_time)                  \
    X(READ, read8012, m28_read_8012)                         \
    X(READ, read8015, m28_read_8015)                         \
    X(READ, readParams, m28_read_params)                     \
    X(READ, readStatus, m28_read_status)                     \
    X(READ, read8204, m28_read_8204)                         \
    X(READ, read8319, m28_read_8319)                         \
    X(READ, read8330, m28_read_8330)                         \
    X(READ, read8421, m28_read_8421)                         \
    X(READ, read8424, m28_read_8424)                         \
    X(READ, read8466, m28_read_8466)                         \
    X(RECORD, setDateTime, m28_set_date_time)                \
    X(RECORD, write8013, m28_write_8013)                     \
    X(RECORD, writeParams, m28_write_params)                 \
    X(RECORD, write8309, m28_write_8309)                     \
    X(RECORD, write8460, m28_write_8460)                     \
    X(TEXT_8, write8011, m28_write_8011)                     \
    X(TEXT_255, write8429, m28_write_8429)                   \
    X(TEXT_255, write8432, m28_write_8432)                   \
    X(QUERY_U32, query8321, m28_query_8321)                  \
    X(QUERY_U32, query8334, m28_query_8334)                  \
    X(QUERY_TEXT_255, query8425, m28_query_8425)             \
    X(QUERY_TEXT_255, query8426, m28_query_8426)             \
    X(QUERY_TEXT_64, query8485, m28_query_8485)              \
    X(QUERY_TEXT_64, query8486, m28_query_8486)              \
    X(READ_TWO_U16, read8017, m28_read_8017)                 \
    X(TWO_U16, write8018, m28_write_8018)                    \
    X(FLAGS_8301, write8301, m28_write_8301)                 \
    X(U32_U32_U16_U16, write8312, m28_write_8312)            \
    X(TWO_U32, write8315, m28_write_8315)                    \
    X(TWO_U32, write8420, m28_write_8420)                    \
    X(VALUE_TEXT_280, write8320, m28_write_8320)             \
    X(U16_TEXT255, write8427, m28_write_8427)                \
    X(TEXTS_140, write8435, m28_write_8435)                  \
    X(TEXTS_232, write8436, m28_write_8436)                  \
    X(TEXT20_TEXT32, write8437, m28_write_8437)              \
    X(TEXT64_U16, write8438, m28_write_8438)

class M28Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M28Protocol();
    // Type id 11, bound or not; bind registers the family's handlers (messageHandlers, in
    // registration order) after the base's bind.
    SPECTROMETER_DECLARE_PROTOCOL_MEMBERS(M28Protocol)

    // The command methods (protocols/SpectrometerCommands.h gives each shape).
    M28_METHODS(SPECTROMETER_DECLARE)

    // 8307: i32 value, u16 a. A value of -1 first reads the parameter block (8201) and
    // sends its first u16 instead (0 when the read fails).
    bool write8307(int a, int value);
    // 8480 with the index 0, 1 or 2; the 1348-byte reply into out.
    bool query8480Index0(void* out);
    bool query8480Index1(void* out);
    bool query8480Index2(void* out);

    // Reads one stored object into buffer (capacity bytes). size1..size3 (may be null) get
    // the three values the device returns for it, 0 when opening or selecting fails;
    // bytesRead (may be null) is left alone until the object was selected, then 0 until it
    // is complete, then its size. The selection counts only with a reply parameter of 0.
    // False when a command fails, a chunk claims more than its reply carried or than 8170
    // bytes, a chunk reply carried nothing, or the object would not fit the buffer.
    SPECTROMETER_DECLARE_READ_FILE


signals:
    void spectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void accSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void keyboardData(std::tr1::shared_ptr<M28_keyboard_data> key);
    void totalData(std::tr1::shared_ptr<M28_total_data> total);
    void total20HzData(int total20Hz);
    void pulseData(std::tr1::shared_ptr<M28_pulse_data> pulseData);
    void statusData(std::tr1::shared_ptr<M28_status> statusData);
    void identResultsData(std::tr1::shared_ptr<QList<QStringList>> identResultsData);
    void connmanData(std::tr1::shared_ptr<M28_connman_data> connmanData);
    void lightSensorMonoData(int monochromatic);
    void alarmData(int alarm);
    void progressData(std::tr1::shared_ptr<M28_progress_indication> prog);
    void messageData(int type);
    void csCalibData(std::tr1::shared_ptr<M28_cs_calib_data> cs_calib);
};
