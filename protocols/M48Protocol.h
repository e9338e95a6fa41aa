#pragma once

// Protocol class of the M48 family (type id 72): an M23 file-transfer device
// whose status notification (message 9405) tells whether its probe is
// connected.

#include <QString>
#include <QVariant>

#include "protocols/M23Protocol.h"

class M48Protocol : public M23Protocol
{
    Q_OBJECT

public:
    // The M23 construction; the probe counts as disconnected until a
    // notification says otherwise.
    M48Protocol();
    ~M48Protocol() override;

    int type() const override { return DeviceType::M48; }
    // The state last reported; kept across unbind and bind.
    bool isProbeConnected() const { return probeConnected_; }
    static QString modelName() { return QStringLiteral("DAW-760"); }

signals:
    void probeConnectionChanged(bool connected);

public slots:
    // A status notification whose value (second word) is nonzero means the
    // probe is connected; probeConnectionChanged goes out only on a change.
    // False for anything but an M23_status_info.
    bool receiveData(QVariant& data) override;

private:
    bool probeConnected_ = false;
};
