#pragma once

// Protocol class of the M23 family (type id 7), the base of the file-transfer
// families: its status notification (message 9405), and reads and writes of
// named device files under the protocol's mutex, which background pollers of
// the derived families share, so a transfer of the GUI thread and one of a
// poller never interleave their chunks on one device.

#include <QString>
#include <QThread>

#include <span>

#include "device/Protocol.h"
#include "protocols/ProtocolPattern.h"

// Status notification (message 9405), passed by value under its own name.
// The second word is the status value the derived families act on.
struct M23_status_info : RecordBlock<8> {
    qint32 status_value() const { return get<qint32, 4>(); }
    void set_status_value(qint32 v) { set<qint32, 4>(v); }
};
SONDREX_RECORD_SIZE(M23_status_info, 8);

// Payload types, under the names the signals use.
Q_DECLARE_METATYPE(M23_status_info)

class M23Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M23Protocol();
    ~M23Protocol() override;

    int type() const override { return DeviceType::M23; }
    // The base bind, then one handler per message id of the family.
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order (what bind
    // registers).
    static std::span<const MessageHandlerRow> messageHandlers();

    // The file name goes out as its UTF-8 bytes (at most 21 are sent);
    // capacity bytes at most land in buffer. Holds the mutex for the whole
    // transfer. The bytes read are not reported.
    bool readFile(const QString& path, char* buffer, int capacity, quint32 selector1,
                  quint32 selector2, quint32 chunkLimit);
    // Holds the mutex for the whole transfer. A path longer than the
    // transfer's 21-byte name field is refused (false, nothing sent) rather
    // than committed under a cut name.
    bool writeFile(const QString& path, const void* data, int length, quint32 selector1,
                   quint32 selector2, quint32 chunkLimit);

protected:
    // One per object, shared with the pollers of derived classes; lives as
    // long as its last holder.
    family::ProtocolMutex mutex;
};
