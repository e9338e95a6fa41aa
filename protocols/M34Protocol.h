#pragma once

// Protocol class of the M34 spectrometer family (type id 14).
//
// Bound to an open connection it registers the family's 14 message handlers;
// on the GUI thread it turns what they post into 19 signals. Unlike M52, the
// connection-manager message 10013 is a 638-byte record, and there are no
// on-the-fly assay results and no Bluetooth-manager events. Its spectrum
// builder takes the two header floats the other way round and clears the
// last channel, where the device reports garbage.
//
// The command methods send the M34 command set on the bound connection and
// wait for the reply; each returns true exactly when the device accepted the
// command. While unbound they send on handle -1, which the link library
// refuses.

#include <QObject>
#include <QString>
#include <QThread>
#include <QVariant>

#include <span>
#include <tr1/memory>

#include "device/Protocol.h"
#include "device/Spectrum.h"
#include "protocols/M34Records.h"
#include "protocols/SpectrometerCommands.h"

// The M34 command methods: shape, method, command function (devlink/families/m34.h gives
// request and reply sizes).
#define M34_METHODS(X)                                                   \
    X(EXEC, restart, m34_restart) /* 8021 */                             \
    X(EXEC, exec8210, m34_exec_8210)                                     \
    X(EXEC, exec8220, m34_exec_8220)                                     \
    X(EXEC, exec8221, m34_exec_8221)                                     \
    X(EXEC, exec8304, m34_exec_8304)                                     \
    X(EXEC, exec8305, m34_exec_8305)                                     \
    X(EXEC, exec8306, m34_exec_8306)                                     \
    X(EXEC, exec8308, m34_exec_8308)                                     \
    X(EXEC, exec8310, m34_exec_8310)                                     \
    X(EXEC, exec8313, m34_exec_8313)                                     \
    X(EXEC, exec8314, m34_exec_8314)                                     \
    X(EXEC, exec8326, m34_exec_8326)                                     \
    X(EXEC, exec8331, m34_exec_8331)                                     \
    X(EXEC, exec8333, m34_exec_8333)                                     \
    X(EXEC, exec8361, m34_exec_8361)                                     \
    X(EXEC, exec8400, m34_exec_8400)                                     \
    X(EXEC, exec8401, m34_exec_8401)                                     \
    X(EXEC, exec8431, m34_exec_8431)                                     \
    X(EXEC, exec8450, m34_exec_8450)                                     \
    X(EXEC, exec8455, m34_exec_8455)                                     \
    X(EXEC, exec8456, m34_exec_8456)                                     \
    X(EXEC, exec8470, m34_exec_8470)                                     \
    X(EXEC, exec8520, m34_exec_8520)                                     \
    X(EXEC, exec8610, m34_exec_8610)                                     \
    /* 8041: key code; 8016: u32 mask of the messages the device sends on its own */ \
    X(U32, sendKey, m34_send_key)                                        \
    X(U32, setDataMask, m34_set_message_mask)                            \
    X(U32, write8031, m34_write_8031)                                    \
    X(U32, write8307, m34_write_8307)                                    \
    X(U32, write8309, m34_write_8309)                                    \
    X(U32, write8325, m34_write_8325)                                    \
    X(U32, write8332, m34_write_8332)                                    \
    X(U32, write8360, m34_write_8360)                                    \
    X(U32, write8370, m34_write_8370)                                    \
    X(U32, write8428, m34_write_8428)                                    \
    X(U32, write8460, m34_write_8460)                                    \
    /* 8311: 1 on, 0 off */                                              \
    X(U32_PAD8, setDataRecording, m34_set_recording)                     \
    X(U32_PAD8, write8205, m34_write_8205)                               \
    X(U32_PAD8, write8215, m34_write_8215)                               \
    /* 8002: six i32 y, m, d, h, min, s; 8203: an M34_status */          \
    X(READ, getDateTime, m34_get_date_time)                              \
    X(READ, readParams, m34_read_params)                                 \
    X(READ, readStatus, m34_read_status)                                 \
    X(READ, read8001, m34_read_8001)                                     \
    X(READ, read8015, m34_read_8015)                                     \
    X(READ, read8204, m34_read_8204)                                     \
    X(READ, read8319, m34_read_8319)                                     \
    X(READ, read8330, m34_read_8330)                                     \
    X(READ, read8421, m34_read_8421)                                     \
    X(READ, read8424, m34_read_8424)                                     \
    X(READ, read8542, m34_read_8542)                                     \
    X(READ, read8550, m34_read_8550)                                     \
    X(READ, read8552, m34_read_8552)                                     \
    X(READ, read8553, m34_read_8553)                                     \
    X(READ_S, read8345, m34_read_8345)                                   \
    X(RECORD, setDateTime, m34_set_date_time)                            \
    X(RECORD, writeParams, m34_write_params)                             \
    X(RECORD, write8481, m34_write_8481)                                 \
    X(RECORD_S, write8349, m34_write_8349)                               \
    X(TEXT_8, write8011, m34_write_8011)                                 \
    X(TEXT_255, write8429, m34_write_8429)                               \
    X(TEXT_255, write8432, m34_write_8432)                               \
    X(TEXT_255, write8510, m34_write_8510)                               \
    X(QUERY_TEXT_255, query8425, m34_query_8425)                         \
    X(QUERY_TEXT_255, query8426, m34_query_8426)                         \
    X(QUERY_TEXT_16_S, query8346, m34_query_8346)                        \
    X(QUERY_U32, query8321, m34_query_8321)                              \
    X(QUERY_U32, query8334, m34_query_8334)                              \
    X(QUERY_INDEX, query8480, m34_query_8480)                            \
    X(TWO_U32, write8315, m34_write_8315)                                \
    X(TWO_U32, write8420, m34_write_8420)                                \
    X(TWO_U16, write8018, m34_write_8018)                                \
    X(U32_U32_U16_U16, write8312, m34_write_8312)                        \
    X(FLAGS_8301, write8301, m34_write_8301)                             \
    X(READ_TWO_U16, read8017, m34_read_8017)                             \
    X(U16_TEXT255, write8427, m34_write_8427)                            \
    X(TEXT64_U16, write8438, m34_write_8438)                             \
    X(TEXT20_TEXT32, write8437, m34_write_8437)                          \
    X(TEXTS_140, write8435, m34_write_8435)                              \
    X(TEXTS_232, write8436, m34_write_8436)                              \
    X(VALUE_TEXT_280, write8320, m34_write_8320)                         \
    X(NAME_KEY_QUERY_S, query8353, m34_query_8353)                       \
    X(NAMED_SPECTRUM_S, write8352, m34_write_8352)

class M34Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M34Protocol();
    // Type id 14, bound or not; bind registers the family's handlers (messageHandlers, in
    // registration order) after the base's bind. receiveData emits the signal of a tag
    // list, of one of this family's records or of a spectrum (by its type); false for any
    // other payload. unsupportedCommand, for commands the family lacks, sends nothing and is
    // false.
    SPECTROMETER_DECLARE_PROTOCOL_MEMBERS(M34Protocol)

    // The command methods (protocols/SpectrometerCommands.h gives each shape).
    M34_METHODS(SPECTROMETER_DECLARE)

    // --- Layouts of their own ---
    bool write8546(float value);                      // f32
    bool write8545(int a, int b, float c);            // u32 a, u32 b, f32 c, 28 zero bytes
    bool query8540(const void* record, void* buffer); // the 116-byte record; reply 4
    // u32 a, u32 b, 32 zero bytes; the reply comes back into the same 40
    // bytes and its u32 at byte 12 goes to out (0 when the command failed).
    bool query8554(int a, int b, int* out);
    bool write8350(const QString& name, int value, quint32* status); // u16 value, name, 4 zero

    // Reads one stored object (kind, five arguments) into buffer, which holds
    // capacity bytes. out1..out3 (may be null) receive the three values the
    // device returns for the object, 0 when opening or selecting fails;
    // bytesRead (may be null) is left alone until the object was selected,
    // then 0 until the object is complete, then its size. False when a
    // command fails or is refused, when a chunk claims more than its reply
    // carried or than 8170 bytes, or when the object would not fit the
    // buffer; what arrived before stays in the buffer.
    SPECTROMETER_DECLARE_READ_FILE

signals:
    void spectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void assaySpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void identSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void csStabSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void accumulatedSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void bgCalibSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void keyboardData(std::tr1::shared_ptr<M34_keyboard_data> key);
    void totalData(std::tr1::shared_ptr<M34_total_data> total);
    void total20HzData(int total20Hz);
    void pulseData(std::tr1::shared_ptr<M34_pulse_data> pulseData);
    void statusData(std::tr1::shared_ptr<M34_status> statusData);
    void connmanData(std::tr1::shared_ptr<M34_connman_data> connmanData);
    void lightSensorMonoData(int monochromatic);
    void alarmData(int alarm);
    void progressData(std::tr1::shared_ptr<M34_progress_indication> prog);
    void assayResultsData(std::tr1::shared_ptr<M34_assay_results> assay);
    void identifyResultsData(std::tr1::shared_ptr<M34_identify_results> identify);
    void csStabResultsData(int status);
    void messageData(std::tr1::shared_ptr<M34_message_event> message);
};
