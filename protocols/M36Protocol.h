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

// The command methods of the simple shapes, each with the command function it sends (request
// and reply sizes in devlink/families/m36.h). Each list makes the declarations below and the
// definitions in M36Protocol.cpp.
//   method()                     no request, no reply
#define M36_NO_ARGUMENT_METHODS(X)                                                         \
    X(restart, m36_restart) /* 8021 */ X(exec8210, m36_exec_8210) X(exec8220, m36_exec_8220) \
    X(exec8221, m36_exec_8221) X(exec8304, m36_exec_8304) X(exec8305, m36_exec_8305)         \
    X(exec8306, m36_exec_8306) X(exec8308, m36_exec_8308) X(exec8310, m36_exec_8310)         \
    X(exec8313, m36_exec_8313) X(exec8314, m36_exec_8314) X(exec8326, m36_exec_8326)         \
    X(exec8361, m36_exec_8361) X(exec8400, m36_exec_8400) X(exec8431, m36_exec_8431)         \
    X(exec8450, m36_exec_8450) X(exec8455, m36_exec_8455) X(exec8456, m36_exec_8456)         \
    X(exec8470, m36_exec_8470) X(exec8520, m36_exec_8520)
//   method(int value)            the int as the 4-byte request (setDataRecording: 1 on, 0 off)
#define M36_INT_METHODS(X)                                                                  \
    X(setDataRecording, m36_set_recording) X(write8211, m36_write_8211)                      \
    X(write8307, m36_write_8307) X(write8309, m36_write_8309) X(write8325, m36_write_8325)   \
    X(write8360, m36_write_8360) X(write8370, m36_write_8370) X(write8428, m36_write_8428)   \
    X(write8460, m36_write_8460) X(write8540, m36_write_8540)
//   method(void* buffer)         the reply into the caller's buffer: getDateTime six i32 (year,
//                                month, day, hour, minute, second), readStatus an M36_status_data
#define M36_READ_METHODS(X)                                                                 \
    X(getDateTime, m36_get_date_time) X(readParams, m36_read_params)                         \
    X(readStatus, m36_read_status) X(read8001, m36_read_8001) X(read8319, m36_read_8319)     \
    X(read8423, m36_read_8423) X(read8424, m36_read_8424)
//   method(const void* record)   the caller's record as the request
#define M36_RECORD_METHODS(X)                                                               \
    X(setDateTime, m36_set_date_time) X(writeParams, m36_write_params)                       \
    X(write8481, m36_write_8481) X(write8560, m36_write_8560)
//   method(const QString& text)  the text in a field of 255 bytes
#define M36_TEXT_METHODS(X) \
    X(write8429, m36_write_8429) X(write8432, m36_write_8432) X(write8510, m36_write_8510)

// The command methods of the M36 command set. An M56 device takes exactly the same frames,
// so M56Protocol offers these very methods: a protocol class inherits them and says which
// connection they send on.
class M36Commands
{
public:
    virtual ~M36Commands();

#define M36_METHOD_NO_ARGUMENT(method, function) bool method();
#define M36_METHOD_INT(method, function) bool method(int value);
#define M36_METHOD_READ(method, function) bool method(void* buffer);
#define M36_METHOD_RECORD(method, function) bool method(const void* record);
#define M36_METHOD_TEXT(method, function) bool method(const QString& text);
    M36_NO_ARGUMENT_METHODS(M36_METHOD_NO_ARGUMENT)
    M36_INT_METHODS(M36_METHOD_INT)
    M36_READ_METHODS(M36_METHOD_READ)
    M36_RECORD_METHODS(M36_METHOD_RECORD)
    M36_TEXT_METHODS(M36_METHOD_TEXT)
#undef M36_METHOD_NO_ARGUMENT
#undef M36_METHOD_INT
#undef M36_METHOD_READ
#undef M36_METHOD_RECORD
#undef M36_METHOD_TEXT

    // --- The other shapes (sizes in devlink/families/m36.h) ---
    // A status out-value receives the reply's status byte, written only when a reply came.
    bool read8345(void* buffer, quint32* status);
    bool write8349(const void* record, quint32* status);
    // The int as the 4-byte request, the reply into the buffer (query8480: buffer first).
    bool query8321(int value, void* buffer);
    bool query8530(int value, void* buffer);
    bool query8480(void* buffer, int index);
    // The text in a field of 255 bytes (query8346: 16), the reply into the buffer. Texts go
    // as UTF-8, cut to the field and padded with zero bytes.
    bool query8425(const QString& text, void* buffer);
    bool query8426(const QString& text, void* buffer);
    bool query8346(const QString& text, void* buffer, quint32* status);

    // --- Layouts of their own ---
    bool setDataMask(int mask);                 // 8016: u32 mask, 4 zero bytes
    bool read8015(int* value);                  // first u32 of the reply; 0 when none
    bool write8312(int a, int b, int c, int d); // u32, u32, u16, u16
    bool write8420(int a, int b);               // i32 a, i32 b
    bool write8570(int value);                  // u16 value, 64 zero bytes
    // Texts in fields laid out as in the other spectrometer families: 8427 u16 value, then
    // the text in 255 bytes; 8438 the text in 64 bytes, then u16 value; 8437 the second
    // text in 20 bytes, then the first in 32; 8435 five texts in 64, 16, 20, 20 and 20
    // bytes; 8436 five texts in 64, 16, 64, 8 and 64 bytes, then 16 zero bytes.
    bool write8427(const QString& text, int value);
    bool write8438(const QString& text, int value);
    bool write8437(const QString& first, const QString& second);
    bool write8435(const QString& t1, const QString& t2, const QString& t3, const QString& t4,
                   const QString& t5);
    bool write8436(const QString& t1, const QString& t2, const QString& t3, const QString& t4,
                   const QString& t5);
    // 4 zero bytes, i32 -1, i32 value, 16 zero bytes, text of 256.
    bool write8320(int value, const QString& text);
    // u16 value, name of 16, 4 zero bytes.
    bool write8350(const QString& name, int value, quint32* status);
    // u16 a, name of 16, 2 zero bytes, u16 b; the 4270-byte named spectrum into buffer.
    bool query8353(const QString& name, int a, int b, void* buffer, quint32* status);
    // The named spectrum from a spectrum record without its 2-byte code (u32 count at 0,
    // times at 106, channels from 124). A record of more than 1024 channels is refused
    // without sending anything.
    bool write8352(const void* spectrumRecord, const QString& name, int a, int b,
                   quint32* status);

    // Reads one stored object (kind, five arguments) into buffer, which holds capacity
    // bytes. out1..out3 (may be null) receive the three values the device returns for the
    // object, 0 when opening or selecting it fails; bytesRead (may be null) is set to 0 once
    // the object was selected and to its size once it is complete (a failed open or
    // selection leaves it as it was). False when a command fails or is refused, when a chunk
    // claims more than its reply carried or than 8170 bytes, or when the object would not
    // fit the buffer; what arrived before stays in the buffer.
    bool readFile(int kind, int a1, int a2, int a3, int a4, int a5, int* out1, int* out2,
                  int* out3, void* buffer, int capacity, int* bytesRead);

protected:
    // The connection the methods send on (-1 while unbound).
    virtual int commandHandle() const = 0;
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

protected:
    int commandHandle() const override { return handle(); }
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
