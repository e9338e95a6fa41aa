#pragma once

// Protocol class of the M52 spectrometer family (type id 23).
//
// Bound to an open connection it registers the family's message handlers;
// on the GUI thread it turns the payloads they post into typed signals. Its
// command methods send the M52 command set on the bound connection and wait
// for the reply; each returns true exactly when the device accepted the
// command. While unbound they send on handle -1, which the link library
// refuses, and return false.
//
// Receivers connect by text signature, for example
//   "2totalData(std::tr1::shared_ptr<M52_total_data>)", so the signal names
// and payload type names below are part of the interface.

#include <QObject>
#include <QString>
#include <QThread>
#include <QVariant>

#include <span>
#include <tr1/memory>

#include "device/Protocol.h"
#include "device/Spectrum.h"
#include "protocols/M52Records.h"
#include "protocols/SpectrometerCommands.h"

// The M52 command methods: shape, method, command function (devlink/families/m52.h).
#define M52_METHODS(X)                                       \
    X(EXEC, restart, m52_restart)                            \
    X(EXEC, exec8210, m52_exec_8210)                         \
    X(EXEC, exec8220, m52_exec_8220)                         \
    X(EXEC, exec8221, m52_exec_8221)                         \
    X(EXEC, exec8304, m52_exec_8304)                         \
    X(EXEC, exec8305, m52_exec_8305)                         \
    X(EXEC, exec8306, m52_exec_8306)                         \
    X(EXEC, exec8308, m52_exec_8308)                         \
    X(EXEC, exec8309, m52_exec_8309)                         \
    X(EXEC, exec8310, m52_exec_8310)                         \
    X(EXEC, exec8313, m52_exec_8313)                         \
    X(EXEC, exec8314, m52_exec_8314)                         \
    X(EXEC, exec8326, m52_exec_8326)                         \
    X(EXEC, exec8331, m52_exec_8331)                         \
    X(EXEC, exec8333, m52_exec_8333)                         \
    X(EXEC, exec8361, m52_exec_8361)                         \
    X(EXEC, exec8400, m52_exec_8400)                         \
    X(EXEC, exec8401, m52_exec_8401)                         \
    X(EXEC, exec8431, m52_exec_8431)                         \
    X(EXEC, exec8450, m52_exec_8450)                         \
    X(EXEC, exec8455, m52_exec_8455)                         \
    X(EXEC, exec8456, m52_exec_8456)                         \
    X(EXEC, exec8470, m52_exec_8470)                         \
    X(EXEC, exec8520, m52_exec_8520)                         \
    X(EXEC, exec8566, m52_exec_8566)                         \
    X(EXEC, exec8567, m52_exec_8567)                         \
    X(EXEC, exec8570, m52_exec_8570)                         \
    X(EXEC, exec8571, m52_exec_8571)                         \
    X(EXEC_S, exec8225, m52_exec_8225)                       \
    /* 8041: Linux input key codes; 8311: 1 on, 0 off */     \
    X(U32, sendKey, m52_send_key)                            \
    X(U32, setDataRecording, m52_set_recording)              \
    X(U32, write8031, m52_write_8031)                        \
    X(U32, write8205, m52_write_8205)                        \
    X(U32, write8215, m52_write_8215)                        \
    X(U32, write8307, m52_write_8307)                        \
    X(U32, write8325, m52_write_8325)                        \
    X(U32, write8332, m52_write_8332)                        \
    X(U32, write8360, m52_write_8360)                        \
    X(U32, write8370, m52_write_8370)                        \
    X(U32, write8428, m52_write_8428)                        \
    X(U32, write8460, m52_write_8460)                        \
    X(U32, write8540, m52_write_8540)                        \
    X(U32, write8545, m52_write_8545)                        \
    /* 8002: six i32 y, m, d, h, min, s; 8203: an M52_status */ \
    X(READ, getDateTime, m52_get_date_time)                  \
    X(READ, readParams, m52_read_params)                     \
    X(READ, readStatus, m52_read_status)                     \
    X(READ, read8001, m52_read_8001)                         \
    X(READ, read8204, m52_read_8204)                         \
    X(READ, read8319, m52_read_8319)                         \
    X(READ, read8330, m52_read_8330)                         \
    X(READ, read8421, m52_read_8421)                         \
    X(READ, read8424, m52_read_8424)                         \
    X(READ, read8572, m52_read_8572)                         \
    X(READ, read8574, m52_read_8574)                         \
    X(READ_S, read8345, m52_read_8345)                       \
    X(RECORD, setDateTime, m52_set_date_time)                \
    X(RECORD, writeParams, m52_write_params)                 \
    X(RECORD, write8429, m52_write_8429)                     \
    X(RECORD, write8481, m52_write_8481)                     \
    X(RECORD, write8550, m52_write_8550)                     \
    X(RECORD, write8561, m52_write_8561)                     \
    X(RECORD, write8580, m52_write_8580)                     \
    X(RECORD_S, write8349, m52_write_8349)                   \
    X(QUERY_U32, query8321, m52_query_8321)                  \
    X(QUERY_U32, query8334, m52_query_8334)                  \
    X(QUERY_U32, query8530, m52_query_8530)                  \
    X(QUERY_U32, query8560, m52_query_8560)                  \
    X(QUERY_INDEX, query8480, m52_query_8480)                \
    X(TEXT_8, write8011, m52_write_8011)                     \
    X(TEXT_255, write8432, m52_write_8432)                   \
    X(TEXT_255, write8510, m52_write_8510)                   \
    X(QUERY_TEXT_255, query8425, m52_query_8425)             \
    X(QUERY_TEXT_255, query8426, m52_query_8426)             \
    X(QUERY_TEXT_16_S, query8346, m52_query_8346)            \
    X(TWO_U32, write8315, m52_write_8315)                    \
    X(TWO_U32, write8420, m52_write_8420)                    \
    X(TWO_U16, write8018, m52_write_8018)                    \
    X(U32_U32_U16_U16, write8312, m52_write_8312)            \
    X(U32_PAD8, setDataMask, m52_set_message_mask)           \
    X(READ_U32, read8015, m52_read_8015)                     \
    X(READ_TWO_U16, read8017, m52_read_8017)                 \
    X(FLAGS_8301, write8301, m52_write_8301)                 \
    X(U16_TEXT255, write8427, m52_write_8427)                \
    X(TEXT64_U16, write8438, m52_write_8438)                 \
    X(TEXT20_TEXT32, write8437, m52_write_8437)              \
    X(TEXTS_140, write8435, m52_write_8435)                  \
    X(TEXTS_232, write8436, m52_write_8436)                  \
    X(F32_PAD68, write8551, m52_write_8551)                  \
    X(U32_NAME32, write8573, m52_write_8573)                 \
    X(VALUE_TEXT_280, write8320, m52_write_8320)             \
    X(ACB_264_S, write8565, m52_write_8565)                  \
    X(NAME_KEY_S, write8350, m52_write_8350)                 \
    X(NAME_KEY_QUERY_S, query8353, m52_query_8353)           \
    X(NAMED_SPECTRUM_S, write8352, m52_write_8352)

class M52Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M52Protocol();
    ~M52Protocol() override;

    int type() const override; // 23, bound or not
    // The base's bind, then one handler per message id of the family.
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order (what bind
    // registers).
    static std::span<const MessageHandlerRow> messageHandlers();

    // The device object's delivery (a slot of the base, so the class adds
    // no meta-method of its own besides its signals). Emits the signal of a
    // tag list, of one of this family's records or of a spectrum (by its
    // type); false for any other payload.
    bool receiveData(QVariant& data) override;

    // The command methods (protocols/SpectrometerCommands.h gives each shape's arguments
    // and request; the command function gives sizes and time-out).
    M52_METHODS(SPECTROMETER_DECLARE)

    // Reads one stored object (kind, five arguments; see M52StoredObject)
    // into buffer, which holds capacity bytes. out1..out3 (may be null)
    // receive the three values the device returns for the object (for the
    // index list out1 is the number of indices); bytesRead (may be null) is
    // the object's size once it is complete, 0 otherwise. False when a
    // command fails or is refused, when a chunk claims more than its reply
    // carried or than 8170 bytes, or when the object would not fit the
    // buffer; what arrived before stays in the buffer.
    bool readFile(int kind, int a1, int a2, int a3, int a4, int a5, int* out1, int* out2,
                  int* out3, void* buffer, int capacity, int* bytesRead);

    // For commands a family lacks: sends nothing, false.
    bool unsupportedCommand();

signals:
    void spectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void assaySpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void identSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void csStabSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void accumulatedSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void bgCalibSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);
    void keyboardData(std::tr1::shared_ptr<M52_keyboard_data> key);
    void totalData(std::tr1::shared_ptr<M52_total_data> total);
    void total20HzData(int total20Hz);
    void pulseData(std::tr1::shared_ptr<M52_pulse_data> pulseData);
    void statusData(std::tr1::shared_ptr<M52_status> statusData);
    void connmanData(int eventNo);
    void lightSensorMonoData(int monochromatic);
    void alarmData(int alarm);
    void progressData(std::tr1::shared_ptr<M52_progress_indication> prog);
    void assayResultsData(std::tr1::shared_ptr<M52_assay_results> assay);
    void onflyAssayResultsData(std::tr1::shared_ptr<M52_assay_results> assay);
    void identifyResultsData(std::tr1::shared_ptr<M52_identify_results> identify);
    void csStabResultsData(int status);
    void messageData(std::tr1::shared_ptr<M52_message_event> message);
    void btManagerData(int eventNo);
};
