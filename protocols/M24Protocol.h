#pragma once

// Protocol class of the M24 family (type id 8): MCA spectrum records.

#include <QString>
#include <QThread>
#include <QVariant>

#include <span>

#include "devlink/families/m24.h"
#include "device/Protocol.h"
#include "protocols/ProtocolPattern.h"

// MCA spectrum (message 8601), delivered whole.
struct M24_mca_spect : RecordBlock<1036> {};
SONDREX_RECORD_SIZE(M24_mca_spect, 1036);

// Payload types, under the names the signals use.
Q_DECLARE_METATYPE(std::tr1::shared_ptr<M24_mca_spect>)

class M24Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M24Protocol();
    ~M24Protocol() override;

    int type() const override { return DeviceType::M24; }
    // The base bind, then one handler per message id of the family.
    void bind(int handle, QThread* workerThread) override;
    // The family's message handlers in registration order (what bind
    // registers).
    static std::span<const MessageHandlerRow> messageHandlers();

    static QString modelName() { return QStringLiteral("PL-31"); }

    // Device objects by kind, each the caller's record (no lock: the family
    // has no poller).
    bool readKind1(void* record) const { return family::call<&m24_read_kind1>(handle_, record); }
    bool readKind2(void* record) const { return family::call<&m24_read_kind2>(handle_, record); }
    bool readKind4(void* record) const { return family::call<&m24_read_kind4>(handle_, record); }
    bool writeKind3(const void* record) const { return family::call<&m24_write_kind3>(handle_, record); }
    bool writeKind5(const void* record) const { return family::call<&m24_write_kind5>(handle_, record); }

signals:
    void spectrumData(std::tr1::shared_ptr<M24_mca_spect> spectrum);

public slots:
    // Emits spectrumData for an MCA spectrum record; false for anything else.
    bool receiveData(QVariant& data) override;
};
