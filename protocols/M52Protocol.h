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

    // --- Commands without arguments ---
    bool restart(); // 8021
    bool exec8210();
    bool exec8220();
    bool exec8221();
    bool exec8304();
    bool exec8305();
    bool exec8306();
    bool exec8308();
    bool exec8309();
    bool exec8310();
    bool exec8313();
    bool exec8314();
    bool exec8326();
    bool exec8331();
    bool exec8333();
    bool exec8361();
    bool exec8400();
    bool exec8401();
    bool exec8431();
    bool exec8450();
    bool exec8455();
    bool exec8456();
    bool exec8470();
    bool exec8520();
    bool exec8566();
    bool exec8567();
    bool exec8570();
    bool exec8571();
    // status: the reply's status byte, written only when a reply arrived.
    bool exec8225(quint32* status);

    // --- One int sent as a u32 ---
    bool sendKey(int keyCode);          // 8041, Linux input key codes
    bool setDataRecording(int on);      // 8311, 1 on, 0 off
    bool write8031(int value);
    bool write8205(int value);
    bool write8215(int value);
    bool write8307(int value);
    bool write8325(int value);
    bool write8332(int value);
    bool write8360(int value);
    bool write8370(int value);
    bool write8428(int value);
    bool write8460(int value);
    bool write8540(int value);
    bool write8545(int value);

    // --- Reply into the caller's buffer (of the stated size) ---
    bool getDateTime(void* buffer);     // 8002, 24: six i32 y, m, d, h, min, s
    bool readParams(void* buffer);      // 8201, 2146
    bool readStatus(void* buffer);      // 8203, 372 (an M52_status)
    bool read8001(void* buffer);        // 415
    bool read8204(void* buffer);        // 4
    bool read8319(void* buffer);        // 92
    bool read8330(void* buffer);        // 4
    bool read8421(void* buffer);        // 44
    bool read8424(void* buffer);        // 2117
    bool read8572(void* buffer);        // 2308
    bool read8574(void* buffer);        // 2564
    bool read8345(void* buffer, quint32* status); // 324

    // --- The caller's record sent as the request (of the stated size) ---
    bool setDateTime(const void* record); // 8003, 24
    bool writeParams(const void* record); // 8202, 2146
    bool write8429(const void* record);   // 255
    bool write8481(const void* record);   // 14444
    bool write8550(const void* record);   // 340
    bool write8561(const void* record);   // 776
    bool write8580(const void* record);   // 276
    bool write8349(const void* record, quint32* status); // 1154

    // --- An int sent as a u32 and a reply buffer ---
    bool query8321(int value, void* buffer); // reply 10
    bool query8334(int value, void* buffer); // reply 4
    bool query8530(int value, void* buffer); // reply 6124
    bool query8560(int value, void* buffer); // reply 776
    bool query8480(void* buffer, int index); // reply 14444

    // --- Texts (UTF-8, cut to the field, zero-padded) ---
    bool write8011(const QString& text);                  // field of 8
    bool write8432(const QString& text);                  // field of 255
    bool write8510(const QString& text);                  // field of 255
    bool query8425(const QString& text, void* buffer);    // 255, reply 1653
    bool query8426(const QString& text, void* buffer);    // 255, reply 1837
    bool query8346(const QString& text, void* buffer, quint32* status); // 16, reply 1154

    // --- Layouts of their own ---
    bool write8315(int a, int b);                 // u32 a, u32 b
    bool write8420(int a, int b);                 // u32 a, u32 b
    bool write8018(int first, int second);        // u16, u16
    bool write8312(int a, int b, int c, int d);   // u32, u32, u16, u16
    bool setDataMask(int mask);                   // 8016: u32 mask, 4 zero bytes
    bool read8015(int* mask);                     // first u32 of the reply; 0 when none
    bool read8017(int* first, int* second);       // two u16; 0 when none
    bool write8301(int flags);                    // 1 | 0x200 (bit 0) | 0x40 (bit 1)
    bool write8427(const QString& text, int value);   // u16 value, text of 255
    bool write8438(const QString& text, int value);   // text of 64, u16 value
    bool write8437(const QString& first, const QString& second); // second (20), first (32)
    bool write8435(const QString& t1, const QString& t2, const QString& t3,
                   const QString& t4, const QString& t5); // 64, 16, 20, 20, 20
    bool write8436(const QString& t1, const QString& t2, const QString& t3,
                   const QString& t4, const QString& t5); // 64, 16, 64, 8, 64, 16 zero
    bool write8551(float value);                  // f32, 64 zero bytes
    bool write8573(int value, const char* name);  // u32, name in 32
    bool write8320(int value, const QString& text); // u32 0, i32 -1, u32 value, 12 zero, text 256
    bool write8565(int a, int b, int c, quint32* status); // u32 a, u32 c, u32 b, 252 zero
    bool write8350(const QString& name, int a, int b, quint32* status); // name key a, name, b, 0
    // name key b, empty name, a, c; the 4270-byte named spectrum into out.
    bool query8353(int a, int b, int c, void* out, quint32* status);
    // The named spectrum from a spectrum record without its 2-byte code
    // (u32 count at 0, times at 106, channels from 124). A record of more
    // than 1024 channels is refused without sending anything.
    bool write8352(const void* spectrumRecord, const QString& name, int a, int b,
                   quint32* status);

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
