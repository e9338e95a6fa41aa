#pragma once

// Protocol class of the M36 spectrometer family (type id 15), and the command methods that
// it shares with the M56 family.
//
// Bound to an open connection it registers the family's nine message handlers; on the GUI
// thread it turns the payloads they post into typed signals. Its command methods send the
// M36 command set on the bound connection and wait for the reply; each returns true exactly
// when the device accepted the command. While unbound they send on handle -1, which the
// link library refuses, and return false.
//
// Receivers connect by text signature, for example
//   "2totalData(std::tr1::shared_ptr<M36_total_data>)", so the signal names and payload
// type names below are part of the interface.

#include <QObject>
#include <QString>
#include <QThread>
#include <QVariant>

#include <span>
#include <tr1/memory>

#include "device/Protocol.h"
#include "device/Spectrum.h"
#include "protocols/M36Records.h"
#include "protocols/SpectrometerCommands.h"

// The M36 command methods: shape, method, command function (request and reply sizes in
// devlink/families/m36.h). A status out-value receives the reply's status byte, written only
// when a reply came.
#define M36_METHODS(X)                                                                  \
    X(EXEC, restart, m36_restart) /* 8021 */                                            \
    X(EXEC, exec8210, m36_exec_8210)                                                    \
    X(EXEC, exec8220, m36_exec_8220)                                                    \
    X(EXEC, exec8221, m36_exec_8221)                                                    \
    X(EXEC, exec8304, m36_exec_8304)                                                    \
    X(EXEC, exec8305, m36_exec_8305)                                                    \
    X(EXEC, exec8306, m36_exec_8306)                                                    \
    X(EXEC, exec8308, m36_exec_8308)                                                    \
    X(EXEC, exec8310, m36_exec_8310)                                                    \
    X(EXEC, exec8313, m36_exec_8313)                                                    \
    X(EXEC, exec8314, m36_exec_8314)                                                    \
    X(EXEC, exec8326, m36_exec_8326)                                                    \
    X(EXEC, exec8361, m36_exec_8361)                                                    \
    X(EXEC, exec8400, m36_exec_8400)                                                    \
    X(EXEC, exec8431, m36_exec_8431)                                                    \
    X(EXEC, exec8450, m36_exec_8450)                                                    \
    X(EXEC, exec8455, m36_exec_8455)                                                    \
    X(EXEC, exec8456, m36_exec_8456)                                                    \
    X(EXEC, exec8470, m36_exec_8470)                                                    \
    X(EXEC, exec8520, m36_exec_8520)                                                    \
    /* 8311: 1 on, 0 off */                                                             \
    X(U32, setDataRecording, m36_set_recording)                                         \
    X(U32, write8211, m36_write_8211)                                                   \
    X(U32, write8307, m36_write_8307)                                                   \
    X(U32, write8309, m36_write_8309)                                                   \
    X(U32, write8325, m36_write_8325)                                                   \
    X(U32, write8360, m36_write_8360)                                                   \
    X(U32, write8370, m36_write_8370)                                                   \
    X(U32, write8428, m36_write_8428)                                                   \
    X(U32, write8460, m36_write_8460)                                                   \
    X(U32, write8540, m36_write_8540)                                                   \
    /* 8016: u32 mask, then four bytes the device expects as zero */                    \
    X(U32_PAD8, setDataMask, m36_set_message_mask)                                      \
    /* 8002: six i32 (year, month, day, hour, minute, second); 8203: an M36_status_data */ \
    X(READ, getDateTime, m36_get_date_time)                                             \
    X(READ, readParams, m36_read_params)                                                \
    X(READ, readStatus, m36_read_status)                                                \
    X(READ, read8001, m36_read_8001)                                                    \
    X(READ, read8319, m36_read_8319)                                                    \
    X(READ, read8423, m36_read_8423)                                                    \
    X(READ, read8424, m36_read_8424)                                                    \
    X(READ_S, read8345, m36_read_8345)                                                  \
    X(READ_U32, read8015, m36_read_8015)                                                \
    X(RECORD, setDateTime, m36_set_date_time)                                           \
    X(RECORD, writeParams, m36_write_params)                                            \
    X(RECORD, write8481, m36_write_8481)                                                \
    X(RECORD, write8560, m36_write_8560)                                                \
    X(RECORD_S, write8349, m36_write_8349)                                              \
    X(TEXT_255, write8429, m36_write_8429)                                              \
    X(TEXT_255, write8432, m36_write_8432)                                              \
    X(TEXT_255, write8510, m36_write_8510)                                              \
    X(QUERY_U32, query8321, m36_query_8321)                                             \
    X(QUERY_U32, query8530, m36_query_8530)                                             \
    X(QUERY_INDEX, query8480, m36_query_8480)                                           \
    X(QUERY_TEXT_255, query8425, m36_query_8425)                                        \
    X(QUERY_TEXT_255, query8426, m36_query_8426)                                        \
    X(QUERY_TEXT_16_S, query8346, m36_query_8346)                                       \
    X(U32_U32_U16_U16, write8312, m36_write_8312)                                       \
    X(TWO_U32, write8420, m36_write_8420)                                               \
    X(U16_TEXT255, write8427, m36_write_8427)                                           \
    X(TEXT64_U16, write8438, m36_write_8438)                                            \
    X(TEXT20_TEXT32, write8437, m36_write_8437)                                         \
    X(TEXTS_140, write8435, m36_write_8435)                                             \
    X(TEXTS_232, write8436, m36_write_8436)                                             \
    X(NAMED_SPECTRUM_S, write8352, m36_write_8352)

// The command methods of the M36 command set. An M56 device takes exactly the same frames,
// so M56Protocol offers these very methods: a protocol class inherits them and says which
// connection they send on.
class M36Commands
{
public:
    virtual ~M36Commands();

    // The command methods (protocols/SpectrometerCommands.h gives each shape).
    M36_METHODS(SPECTROMETER_DECLARE)

    // --- Layouts of their own ---
    bool write8570(int value); // u16 value, 64 zero bytes
    // 4 zero bytes, i32 -1, i32 value, 16 zero bytes, text of 256.
    bool write8320(int value, const QString& text);
    // u16 value, name of 16, 4 zero bytes.
    bool write8350(const QString& name, int value, quint32* status);
    // u16 a, name of 16, 2 zero bytes, u16 b; the 4270-byte named spectrum into buffer.
    bool query8353(const QString& name, int a, int b, void* buffer, quint32* status);

    // Reads one stored object (kind, five arguments) into buffer, which holds capacity
    // bytes. out1..out3 (may be null) receive the three values the device returns for the
    // object, 0 when opening or selecting it fails; bytesRead (may be null) is set to 0 once
    // the object was selected and to its size once it is complete (a failed open or
    // selection leaves it as it was). False when a command fails or is refused, when a chunk
    // claims more than its reply carried or than 8170 bytes, or when the object would not
    // fit the buffer; what arrived before stays in the buffer.
    SPECTROMETER_DECLARE_READ_FILE

protected:
    // The connection the methods send on (-1 while unbound).
    virtual int handle() const = 0;
};

// What the protocol classes of both families share besides the command methods: the
// binding, which registers P::messageHandlers(), and receiveData, the dispatch of the tag,
// the records and the spectra to P's signals. P is the family's class.
template <class P>
class M36FamilyProtocol : public Protocol, public M36Commands
{
public:
    // The base's bind, then one handler per message id of the family.
    void bind(int handle, QThread* workerThread) override;
    // Emits the signal of the cs_stab_results tag, of one of the family's records or of a
    // spectrum (by its type); false for any other payload.
    bool receiveData(QVariant& data) override;

    // The bound connection (Protocol's handle), which is also the one the command methods
    // send on.
    int handle() const override { return Protocol::handle(); }
};

// The 14 signals of both families, over the family's record types, in meta-object order.
#define M36_FAMILY_SIGNALS(Total, Pulse, Status, Connman, Progress, Assay, Identify) \
    void spectrumData(std::tr1::shared_ptr<Spectrum> spectrum);                      \
    void assaySpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);                 \
    void identSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);                 \
    void csStabSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);                \
    void accumulatedSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);           \
    void bgCalibSpectrumData(std::tr1::shared_ptr<Spectrum> spectrum);               \
    void totalData(std::tr1::shared_ptr<Total> total);                               \
    void pulseData(std::tr1::shared_ptr<Pulse> pulseData);                           \
    void statusData(std::tr1::shared_ptr<Status> statusData);                        \
    void connmanData(std::tr1::shared_ptr<Connman> connmanData);                     \
    void progressData(std::tr1::shared_ptr<Progress> prog);                          \
    void assayResultsData(std::tr1::shared_ptr<Assay> assay);                        \
    void identifyResultsData(std::tr1::shared_ptr<Identify> identify);               \
    void csStabResultsData(int status);

class M36Protocol : public M36FamilyProtocol<M36Protocol>
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M36Protocol();
    ~M36Protocol() override;

    int type() const override { return DeviceType::M36; } // bound or not
    // The family's nine message handlers in registration order (what bind registers).
    static std::span<const MessageHandlerRow> messageHandlers();

signals:
    M36_FAMILY_SIGNALS(M36_total_data, M36_pulse_data, M36_status_data, M36_connman_data,
                       M36_progress_indication, M36_assay_results, M36_identify_results)
};

extern template class M36FamilyProtocol<M36Protocol>;
