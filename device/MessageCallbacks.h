#pragma once

// Device message callbacks: the FrameHandlers that a protocol's bind()
// registers with device_add_handler, one per message id.
//
// A callback runs on the connection's communication thread, one frame at a
// time. It only copies what it needs out of the frame (the buffer is reused
// as soon as it returns), builds a Qt value and posts it to the device object
// as an MXXDeviceEvent carrying the family's kind and the connection id. It
// never touches a protocol object or the device object's fields, and no
// exception ever leaves it into the link library (a failed allocation drops
// the message).
//
// The patterns, instantiated per family:
//
//   device_add_handler(h, 10005, recordCallback<M52_total_data, DeviceType::M52>);
//   device_add_handler(h, 9002, recordListCallback<M70_peak_data_t, DeviceType::M70>);
//   device_add_handler(h, 10017, recordCallback<M52_assay_results, DeviceType::M52,
//                                               raiseAssayCode>);      // adjust the copy
//   device_add_handler(h, 10002, spectrumCallback<DeviceType::M52,
//                                                 detail::spectrometerSpectrum>);
//   device_add_handler(h, 9000, spectrumCallback<DeviceType::M38, first, second>);
//   static constexpr char kGamma20Hz[] = "gamma_20hz";
//   device_add_handler(h, 10004, tagCallback<DeviceType::M52, kGamma20Hz>);
//   device_add_handler(h, 9405, valueCallback<M23_status_info, DeviceType::M23>);
//   device_add_handler(h, 9003, transferCallback<M72Protocol, onM72Chunk>);
//   device_add_handler(h, 2030, ignoreCallback<>);
//
// Payload types: a record posted by recordCallback travels as
// std::tr1::shared_ptr<Record>. Declare it once, next to the record, with
//   Q_DECLARE_METATYPE(std::tr1::shared_ptr<M52_total_data>)
// and register it in the protocol's constructor with
//   detail::registerPayloadType<std::tr1::shared_ptr<M52_total_data>>(
//       "std::tr1::shared_ptr<M52_total_data>");
// so the text signatures of the signals ("totalData(std::tr1::shared_ptr<
// M52_total_data>)") resolve in queued and name-based connections.
// std::tr1::shared_ptr<Spectrum> is declared in device/Spectrum.h.

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstring>
#include <memory>
#include <new>
#include <tr1/memory>

#include "devlink/frame.h"
#include "device/Protocol.h"
#include "device/Spectrum.h"

namespace detail {

// Posts one device message to the device object that the connection was
// opened for (owner is the pointer MXXDevice gave to device_open). Safe from
// any thread; does nothing once the device object has been destroyed.
// Returns false when nothing was posted. Never throws.
bool postDeviceEvent(void* owner, int connectionId, int kind, const QVariant& data) noexcept;

// The device object's bound protocol at index (see MXXDevice::protocol), or
// an empty pointer when the device object is gone or has none there. For the
// transfer callbacks, which work on their protocol's transfer state.
std::tr1::shared_ptr<Protocol> deviceProtocol(void* owner, int index) noexcept;
// Number of protocols bound to the device object behind owner (0 when gone).
int deviceProtocolCount(void* owner) noexcept;

// Registers a payload type under exactly the name that the signals' text
// signatures use. Registering a name again is harmless.
template <typename T>
inline int registerPayloadType(const char* name)
{
    const int id = QMetaType::fromType<T>().id();
    if (QMetaType::fromName(name).id() != id)
        qRegisterMetaType<T>(name);
    return id;
}

inline const unsigned char* payloadOf(const DeviceFrame* frame)
{
    return reinterpret_cast<const unsigned char*>(device_frame_payload(frame));
}

inline int payloadLengthOf(const DeviceFrame* frame)
{
    return device_frame_payload_length(frame);
}

// Copies the first sizeof(Record) payload bytes into a zeroed record: bytes
// past a short payload read as zero, never as leftovers of an earlier frame.
template <typename Record>
inline void copyPayload(Record& record, const unsigned char* payload, int length)
{
    std::memset(static_cast<void*>(&record), 0, sizeof(Record));
    const size_t n = length > 0 ? static_cast<size_t>(length) : 0;
    std::memcpy(static_cast<void*>(&record), payload, n < sizeof(Record) ? n : sizeof(Record));
}

// Little-endian readers that never read past the payload (missing bytes
// read as zero).
quint32 payloadU32(const unsigned char* payload, int length, int offset);
quint16 payloadU16(const unsigned char* payload, int length, int offset);
quint64 payloadU64(const unsigned char* payload, int length, int offset);
float payloadF32(const unsigned char* payload, int length, int offset);

// Spectrum builder of the spectrometer families (message 10002): n channels
// (u32 at 2, cut to what the payload holds) of u32 counts from offset 126;
// live time u64 at 116, clock time u64 at 108, total count u16 at 124,
// sequence number u16 at 8, FWHM u16 at 6 / 100; the spectrum type from the
// code at 0 (1->1, 3->3, 6->6, 2->4, 4->2, 5->5, others leave 0); device
// fields from 28, 24, 20, 14, 44, 48, 52, 56, 104.
std::tr1::shared_ptr<Spectrum> spectrometerSpectrum(const unsigned char* payload, int length);

// Maps a spectrometer spectrum code to the Spectrum type (0 when unknown).
int spectrometerSpectrumType(int code);

typedef std::tr1::shared_ptr<Spectrum> (*SpectrumBuilder)(const unsigned char* payload,
                                                          int length);

} // namespace detail

// 1. A record copied byte for byte from the payload, posted as
// std::tr1::shared_ptr<Record>. Adjust, when given, changes the copy before
// it is posted (for example a code raised to tell two messages apart).
template <typename Record, int Kind, void (*Adjust)(Record&) = nullptr>
int recordCallback(int id, ProtocolContext* context, const DeviceFrame* frame, void* owner) noexcept
{
    Q_UNUSED(context);
    try {
        std::tr1::shared_ptr<Record> record(new Record);
        detail::copyPayload(*record, detail::payloadOf(frame), detail::payloadLengthOf(frame));
        if constexpr (Adjust != nullptr)
            Adjust(*record);
        detail::postDeviceEvent(owner, id, Kind, QVariant::fromValue(record));
    } catch (...) {
        // Out of memory: the message is lost, the connection goes on.
    }
    return 0;
}

// 1b. A list of records packed back to back: one record per whole
// sizeof(Record) bytes of the payload, each posted as its own event in
// payload order; trailing bytes that do not fill a record are ignored.
template <typename Record, int Kind>
int recordListCallback(int id, ProtocolContext* context, const DeviceFrame* frame, void* owner) noexcept
{
    Q_UNUSED(context);
    try {
        const unsigned char* payload = detail::payloadOf(frame);
        const int length = detail::payloadLengthOf(frame);
        const size_t count = length > 0 ? static_cast<size_t>(length) / sizeof(Record) : 0;
        for (size_t i = 0; i < count; ++i) {
            std::tr1::shared_ptr<Record> record(new Record);
            detail::copyPayload(*record, payload + i * sizeof(Record), static_cast<int>(sizeof(Record)));
            detail::postDeviceEvent(owner, id, Kind, QVariant::fromValue(record));
        }
    } catch (...) {
    }
    return 0;
}

// 2. A spectrum built by Build (which reads only inside the payload), posted
// as std::tr1::shared_ptr<Spectrum>; an empty result posts nothing. A
// message that carries several spectra names one builder per spectrum; they
// are posted in that order, one event each.
template <int Kind, detail::SpectrumBuilder... Build>
int spectrumCallback(int id, ProtocolContext* context, const DeviceFrame* frame, void* owner) noexcept
{
    static_assert(sizeof...(Build) > 0, "a spectrum callback needs a builder");
    Q_UNUSED(context);
    try {
        const unsigned char* payload = detail::payloadOf(frame);
        const int length = detail::payloadLengthOf(frame);
        auto post = [&](detail::SpectrumBuilder build) {
            std::tr1::shared_ptr<Spectrum> spectrum = build(payload, length);
            if (spectrum)
                detail::postDeviceEvent(owner, id, Kind, QVariant::fromValue(spectrum));
        };
        (post(Build), ...);
    } catch (...) {
    }
    return 0;
}

// 3. A tag list {Tag, unsigned decimal text of the u32 at payload offset 0}.
template <int Kind, const char* Tag>
int tagCallback(int id, ProtocolContext* context, const DeviceFrame* frame, void* owner) noexcept
{
    Q_UNUSED(context);
    try {
        const quint32 value =
            detail::payloadU32(detail::payloadOf(frame), detail::payloadLengthOf(frame), 0);
        const QStringList list{QString::fromLatin1(Tag), QString::number(value)};
        detail::postDeviceEvent(owner, id, Kind, QVariant::fromValue(list));
    } catch (...) {
    }
    return 0;
}

// 4. A plain record copied from the payload and posted by value under its
// own metatype name. Adjust, when given, changes the copy before posting; it
// also receives the payload length (a text record cuts its length field to
// what arrived).
template <typename Record, int Kind, void (*Adjust)(Record&, int payloadLength) = nullptr>
int valueCallback(int id, ProtocolContext* context, const DeviceFrame* frame, void* owner) noexcept
{
    Q_UNUSED(context);
    try {
        // Large records (the text channel's is 4 KiB) stay off the comm
        // thread's stack.
        std::unique_ptr<Record> record(new Record);
        const int length = detail::payloadLengthOf(frame);
        detail::copyPayload(*record, detail::payloadOf(frame), length);
        if constexpr (Adjust != nullptr)
            Adjust(*record, length);
        detail::postDeviceEvent(owner, id, Kind, QVariant::fromValue(*record));
    } catch (...) {
    }
    return 0;
}

// 5. A file-transfer chunk handed to the transfer state of the device's
// protocol of class P: the first bound protocol when it is a P, otherwise the
// first bound P (so the state written always belongs to that class; the M70
// and M72 classes share one type id). Chunk is called on the communication
// thread with the payload; no P bound: the chunk is dropped.
template <typename P,
          void (*Chunk)(P& protocol, int connectionId, const unsigned char* payload, int length,
                        void* owner)>
int transferCallback(int id, ProtocolContext* context, const DeviceFrame* frame, void* owner) noexcept
{
    Q_UNUSED(context);
    try {
        std::tr1::shared_ptr<P> target =
            std::tr1::dynamic_pointer_cast<P>(detail::deviceProtocol(owner, 0));
        for (int i = 1; !target && i < detail::deviceProtocolCount(owner); ++i)
            target = std::tr1::dynamic_pointer_cast<P>(detail::deviceProtocol(owner, i));
        if (target)
            Chunk(*target, id, detail::payloadOf(frame), detail::payloadLengthOf(frame), owner);
    } catch (...) {
    }
    return 0;
}

// 6. Consumes the frames of a message id: posts nothing.
template <int Unused = 0>
int ignoreCallback(int id, ProtocolContext* context, const DeviceFrame* frame, void* owner) noexcept
{
    Q_UNUSED(id);
    Q_UNUSED(context);
    Q_UNUSED(frame);
    Q_UNUSED(owner);
    return 0;
}
