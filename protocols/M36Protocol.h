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

// The command methods of the M36 command set. An M56 device takes exactly the same frames,
// so M56Protocol offers these very methods: a protocol class inherits them and says which
// connection they send on.
class M36Commands
{
public:
    virtual ~M36Commands();

    // --- Commands without arguments ---
    bool restart(); // 8021
    bool exec8210();
    bool exec8220();
    bool exec8221();
    bool exec8304();
    bool exec8305();
    bool exec8306();
    bool exec8308();
    bool exec8310();
    bool exec8313();
    bool exec8314();
    bool exec8326();
    bool exec8361();
    bool exec8400();
    bool exec8431();
    bool exec8450();
    bool exec8455();
    bool exec8456();
    bool exec8470();
    bool exec8520();

    // --- One int sent as the 4-byte request ---
    bool setDataRecording(int on); // 8311, 1 on, 0 off
    bool write8211(int value);
    bool write8307(int value);
    bool write8309(int value);
    bool write8325(int value);
    bool write8360(int value);
    bool write8370(int value);
    bool write8428(int value);
    bool write8460(int value);
    bool write8540(int value);

    // --- Reply into the caller's buffer (of the stated size) ---
    bool getDateTime(void* buffer); // 8002, 24: six i32 y, m, d, h, min, s
    bool readParams(void* buffer);  // 8201, 522
    bool readStatus(void* buffer);  // 8203, 200 (an M36_status_data)
    bool read8001(void* buffer);    // 383
    bool read8319(void* buffer);    // 112
    bool read8423(void* buffer);    // 2117
    bool read8424(void* buffer);    // 2117
    // status: the reply's status byte, written only when a reply arrived.
    bool read8345(void* buffer, quint32* status); // 324

    // --- The caller's record sent as the request (of the stated size) ---
    bool setDateTime(const void* record); // 8003, 24
    bool writeParams(const void* record); // 8202, 522
    bool write8481(const void* record);   // 14444
    bool write8560(const void* record);   // 12004
    bool write8349(const void* record, quint32* status); // 1598

    // --- An int sent as a u32 and a reply buffer ---
    bool query8321(int value, void* buffer); // reply 10
    bool query8530(int value, void* buffer); // reply 6124
    bool query8480(void* buffer, int index); // reply 14444

    // --- Texts (UTF-8, cut to the field, zero-padded) ---
    bool write8429(const QString& text);               // field of 255
    bool write8432(const QString& text);               // field of 255
    bool write8510(const QString& text);               // field of 255
    bool query8425(const QString& text, void* buffer); // 255, reply 1653
    bool query8426(const QString& text, void* buffer); // 255, reply 1837
    bool query8346(const QString& text, void* buffer, quint32* status); // 16, reply 1598

    // --- Layouts of their own ---
    bool setDataMask(int mask);                 // 8016: u32 mask, 4 zero bytes
    bool read8015(int* value);                  // first u32 of the reply; 0 when none
    bool write8312(int a, int b, int c, int d); // u32, u32, u16, u16
    bool write8420(int a, int b);               // i32 a, i32 b
    bool write8570(int value);                  // u16 value, 64 zero bytes
    bool write8427(const QString& text, int value); // u16 value, text of 255
    bool write8438(const QString& text, int value); // text of 64, u16 value
    bool write8437(const QString& first, const QString& second); // second (20), first (32)
    bool write8435(const QString& t1, const QString& t2, const QString& t3,
                   const QString& t4, const QString& t5); // 64, 16, 20, 20, 20
    bool write8436(const QString& t1, const QString& t2, const QString& t3,
                   const QString& t4, const QString& t5); // 64, 16, 64, 8, 64, 16 zero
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
