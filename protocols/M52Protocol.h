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
#include "protocols/CodedSpectrometer.h"
#include "protocols/SpectrometerCommands.h"

// The M52 command methods: shape, method, command function (devlink/families/m52.h).
#define M52_METHODS(X)                     \
    CODED_SPECTROMETER_METHODS(X, m52)     \
    X(U32, write8545, m52_write_8545)

class M52Protocol : public Protocol
{
    Q_OBJECT

public:
    // Unbound; registers the payload types under the names the signals use.
    M52Protocol();
    // Type id 23, bound or not; bind registers the family's handlers (messageHandlers, in
    // registration order) after the base's bind. receiveData, the device object's delivery
    // (a slot of the base, so the class adds no meta-method of its own besides its
    // signals), emits the signal of a tag list, of one of this family's records or of a
    // spectrum (by its type); false for any other payload. unsupportedCommand, for commands
    // a family lacks, sends nothing and is false.
    SPECTROMETER_DECLARE_PROTOCOL_MEMBERS(M52Protocol)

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
    SPECTROMETER_DECLARE_READ_FILE

signals:
    CODED_SPECTROMETER_SIGNALS(M52)
};
