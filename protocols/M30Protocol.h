#pragma once

// Protocol class of the M30 spectrometer family (type id 12).
//
// The M52 message set with the M30 records (protocols/CodedSpectrometer.h): bound to an
// open connection it registers the family's 16 message handlers; on the GUI thread it turns
// the payloads they post into its 21 signals. Its command methods send the M30 command set
// on the bound connection and wait for the reply; each is true exactly when the device
// accepted the command. While unbound they send on handle -1, which the link library
// refuses.

#include <QObject>
#include <QThread>
#include <QVariant>

#include <span>
#include <tr1/memory>

#include "device/Protocol.h"
#include "device/Spectrum.h"
#include "protocols/M30Records.h"
#include "protocols/SpectrometerCommands.h"

// The M30 command methods: shape, method, command function (devlink/families/m30.h).
#define M30_METHODS(X)                                       \
    X(EXEC, restart, m30_restart)                            \
    X(EXEC, exec8210, m30_exec_8210)                         \
    X(EXEC, exec8220, m30_exec_8220)                         \
    X(EXEC, exec8221, m30_exec_8221)                         \
    X(EXEC, exec8304, m30_exec_8304)                         \
    X(EXEC, exec8305, m30_exec_8305)                         \
    X(EXEC, exec8306, m30_exec_8306)                         \
    X(EXEC, exec8308, m30_exec_8308)                         \
    X(EXEC, exec8309, m30_exec_8309)                         \
    X(EXEC, exec8310, m30_exec_8310)                         \
    X(EXEC, exec8313, m30_exec_8313)                         \
    X(EXEC, exec8314, m30_exec_8314)                         \
    X(EXEC, exec8326, m30_exec_8326)                         \
    X(EXEC, exec8331, m30_exec_8331)                         \
    X(EXEC, exec8333, m30_exec_8333)                         \
    X(EXEC, exec8361, m30_exec_8361)                         \
    X(EXEC, exec8400, m30_exec_8400)                         \
    X(EXEC, exec8401, m30_exec_8401)                         \
    X(EXEC, exec8431, m30_exec_8431)                         \
    X(EXEC, exec8450, m30_exec_8450)                         \
    X(EXEC, exec8455, m30_exec_8455)                         \
    X(EXEC, exec8456, m30_exec_8456)                         \
    X(EXEC, exec8470, m30_exec_8470)                         \
    X(EXEC, exec8520, m30_exec_8520)                         \
    X(EXEC, exec8566, m30_exec_8566)                         \
    X(EXEC, exec8567, m30_exec_8567)                         \
    X(EXEC, exec8570, m30_exec_8570)                         \
    X(EXEC, exec8571, m30_exec_8571)                         \
    X(EXEC_S, exec8225, m30_exec_8225)                       \
    X(U32, sendKey, m30_send_key)                            \
    X(U32, setDataRecording, m30_set_recording)              \
    X(U32, write8031, m30_write_8031)                        \
    X(U32, write8205, m30_write_8205)                        \
    X(U32, write8211, m30_write_8211)                        \
    X(U32, write8215, m30_write_8215)                        \
    X(U32, write8307, m30_write_8307)                        \
    X(U32, write8325, m30_write_8325)                        \
    X(U32, write8332, m30_write_8332)                        \
    X(U32, write8360, m30_write_8360)                        \
    X(U32, write8370, m30_write_8370)                        \
    X(U32, write8428, m30_write_8428)                        \
    X(U32, write8460, m30_write_8460)                        \
    X(U32, write8540, m30_write_8540)                        \
    X(READ, getDateTime, m30_get_date_time)                  \
    X(READ, readParams, m30_read_params)                     \
    X(READ, readStatus, m30_read_status)                     \
    X(READ, read8001, m30_read_8001)                         \
    X(READ, read8204, m30_read_8204)                         \
    X(READ, read8319, m30_read_8319)                         \
    X(READ, read8330, m30_read_8330)                         \
    X(READ, read8421, m30_read_8421)                         \
    X(READ, read8423, m30_read_8423)                         \
    X(READ, read8424, m30_read_8424)                         \
    X(READ, read8572, m30_read_8572)                         \
    X(READ, read8574, m30_read_8574)                         \
    X(READ_S, read8345, m30_read_8345)                       \
    X(RECORD, setDateTime, m30_set_date_time)                \
    X(RECORD, writeParams, m30_write_params)                 \
    X(RECORD, write8429, m30_write_8429)                     \
    X(RECORD, write8481, m30_write_8481)                     \
    X(RECORD, write8550, m30_write_8550)                     \
    X(RECORD, write8561, m30_write_8561)                     \
    X(RECORD, write8580, m30_write_8580)                     \
    X(RECORD_S, write8349, m30_write_8349)                   \
    X(QUERY_U32, query8321, m30_query_8321)                  \
    X(QUERY_U32, query8334, m30_query_8334)                  \
    X(QUERY_U32, query8530, m30_query_8530)                  \
    X(QUERY_U32, query8560, m30_query_8560)                  \
    X(QUERY_INDEX, query8480, m30_query_8480)                \
    X(TEXT_8, write8011, m30_write_8011)                     \
    X(TEXT_255, write8432, m30_write_8432)                   \
    X(TEXT_255, write8510, m30_write_8510)                   \
    X(QUERY_TEXT_255, query8425, m30_query_8425)             \
    X(QUERY_TEXT_255, query8426, m30_query_8426)             \
    X(QUERY_TEXT_16_S, query8346, m30_query_8346)            \
    X(TWO_U32, write8315, m30_write_8315)                    \
    X(TWO_U32, write8420, m30_write_8420)                    \
    X(TWO_U16, write8018, m30_write_8018)                    \
    X(U32_U32_U16_U16, write8312, m30_write_8312)            \
    X(U32_PAD8, setDataMask, m30_set_message_mask)           \
    X(READ_U32, read8015, m30_read_8015)                     \
    X(READ_TWO_U16, read8017, m30_read_8017)                 \
    X(FLAGS_8301, write8301, m30_write_8301)                 \
    X(U16_TEXT255, write8427, m30_write_8427)                \
    X(TEXT64_U16, write8438, m30_write_8438)                 \
    X(TEXT20_TEXT32, write8437, m30_write_8437)              \
    X(TEXTS_140, write8435, m30_write_8435)                  \
    X(TEXTS_232, write8436, m30_write_8436)                  \
    X(F32_PAD68, write8551, m30_write_8551)                  \
    X(U32_NAME32, write8573, m30_write_8573)                 \
    X(VALUE_TEXT_280, write8320, m30_write_8320)             \
    X(ACB_264_S, write8565, m30_write_8565)                  \
    X(NAME_KEY_S, write8350, m30_write_8350)                 \
    X(NAME_KEY_QUERY_S, query8353, m30_query_8353)           \
    X(NAMED_SPECTRUM_S, write8352, m30_write_8352)

class M30Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M30Protocol();
    ~M30Protocol() override;

    int type() const override; // 12, bound or not
    // The base's bind, then one handler per message id of the family.
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order.
    static std::span<const MessageHandlerRow> messageHandlers();
    // Emits the signal of a tag list, of one of this family's records or of a spectrum (by
    // its type); false for any other payload.
    bool receiveData(QVariant& data) override;

    // The command methods (protocols/SpectrometerCommands.h gives each shape).
    M30_METHODS(SPECTROMETER_DECLARE)

    // Reads one stored object into buffer (capacity bytes); out1..out3 (may be null) get the
    // three values the device returns for it, bytesRead (may be null) its size once complete
    // (0 before). False when a command fails, a chunk claims more than its reply carried or
    // than 8170 bytes, or the object would not fit the buffer.
    SPECTROMETER_DECLARE_READ_FILE

    // For commands a family lacks: sends nothing, false.
    bool unsupportedCommand();

signals:
    void spectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void assaySpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void identSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void csStabSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void accumulatedSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void bgCalibSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void keyboardData(std::tr1::shared_ptr<M30_keyboard_data> key);
    void totalData(std::tr1::shared_ptr<M30_total_data> total);
    void total20HzData(int total20Hz);
    void pulseData(std::tr1::shared_ptr<M30_pulse_data> pulseData);
    void statusData(std::tr1::shared_ptr<M30_status> statusData);
    void connmanData(int eventNo);
    void lightSensorMonoData(int monochromatic);
    void alarmData(int alarm);
    void progressData(std::tr1::shared_ptr<M30_progress_indication> prog);
    void assayResultsData(std::tr1::shared_ptr<M30_assay_results> assay);
    void onflyAssayResultsData(std::tr1::shared_ptr<M30_assay_results> assay);
    void identifyResultsData(std::tr1::shared_ptr<M30_identify_results> identify);
    void csStabResultsData(int status);
    void messageData(std::tr1::shared_ptr<M30_message_event> message);
    void btManagerData(int eventNo);
};
