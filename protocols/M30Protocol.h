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
#include "protocols/CodedSpectrometer.h"
#include "protocols/M30Records.h"
#include "protocols/SpectrometerCommands.h"

// The M30 command methods: those of M52 but 8545, and 8211 and 8423 of its own (shape,
// method, command function; devlink/families/m30.h).
#define M30_METHODS(X)                     \
    CODED_SPECTROMETER_METHODS(X, m30)     \
    X(U32, write8211, m30_write_8211)      \
    X(READ, read8423, m30_read_8423)

class M30Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M30Protocol();
    // Type id 12, bound or not; bind registers the family's handlers (messageHandlers, in
    // registration order) after the base's bind.
    SPECTROMETER_DECLARE_PROTOCOL_MEMBERS(M30Protocol)

    // The command methods (protocols/SpectrometerCommands.h gives each shape).
    M30_METHODS(SPECTROMETER_DECLARE)

    // Reads one stored object into buffer (capacity bytes); out1..out3 (may be null) get the
    // three values the device returns for it, bytesRead (may be null) its size once complete
    // (0 before). False when a command fails, a chunk claims more than its reply carried or
    // than 8170 bytes, or the object would not fit the buffer.
    SPECTROMETER_DECLARE_READ_FILE


signals:
    CODED_SPECTROMETER_SIGNALS(M30)
};
