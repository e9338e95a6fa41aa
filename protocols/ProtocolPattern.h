// The pattern of the protocol classes of the device families beside the
// spectrometers, written once so that a family's class is a header of its
// signals and one-line command wrappers plus a table of handlers and
// payloads:
//
//   // header
//   class M20Protocol : public Protocol {
//       Q_OBJECT
//   public:
//       bool read8024(void* buffer) { return family::call<&m20_read_8024>(handle(), buffer); }
//   signals:
//       void spectrumData(std::tr1::shared_ptr<M20_live_meas_data> spectrum);
//   };
//   // source
//   const family::PayloadRow<M20Protocol> kM20Payloads[] = {
//       recordRow<&M20Protocol::spectrumData>()};
//   bool M20Protocol::receiveData(QVariant& data)
//   { return family::dispatchPayloads(*this, data, kM20Payloads); }
//
// Records are fixed-size RecordBlock types (protocols/SpectrometerMessages.h),
// their payload types are registered in the constructor under the names the
// signals use (detail::registerPayloadType), the handler table is what bind
// registers (bindWithHandlers).
#pragma once

#include <QByteArray>
#include <QRecursiveMutex>
#include <QString>
#include <QVariant>

#include <mutex>
#include <span>
#include <tr1/memory>
#include <utility>

#include "devlink/devfile.h"
#include "device/Protocol.h"
#include "protocols/SpectrometerMessages.h"

namespace family {

// Every wrapper sends with the reply wait; how often a busy device is asked
// again is the connection's retry setting.
constexpr int kWait = 1;

// One command wrapper: the connection id first, the caller's arguments as the
// command function takes them, the wait flag last; true exactly on result 0
// (refused, silent, not connected and unbound are all false). While unbound
// the handle is -1, which the link library refuses without sending.
template <auto Command, class... Args>
bool call(int handle, Args&&... args)
{
    return Command(handle, std::forward<Args>(args)..., kWait) == 0;
}

// The same for the command functions that always wait and take no wait flag
// (some file commands end in a selector or an unused int instead).
template <auto Command, class... Args>
bool callAsIs(int handle, Args&&... args)
{
    return Command(handle, std::forward<Args>(args)...) == 0;
}

// The protocol's command mutex, shared with its background poller: recursive,
// so a thread that holds it for a whole transfer may lock it again.
using ProtocolMutex = std::tr1::shared_ptr<QRecursiveMutex>;

// A wrapper that holds the protocol's mutex for the whole command, so a
// chunked transfer of the GUI thread and one of a poller never interleave
// their chunks on one device. Waits for the mutex without limit.
template <auto Command, class Mutex, class... Args>
bool callLocked(Mutex& mutex, int handle, Args&&... args)
{
    std::lock_guard<Mutex> lock(mutex);
    return call<Command>(handle, std::forward<Args>(args)...);
}

// A class's receiveData table: payload types tested in signal order by exact
// metatype (no conversions), the first match emits. Rows are recordRow<>
// (protocols/SpectrometerMessages.h): a record by shared pointer or by value,
// and a spectrum emitted whatever its type.
template <class P>
using PayloadRow = typename MessageDispatch<P>::PayloadRow;

template <class P>
bool dispatchPayloads(P& protocol, QVariant& data, std::span<const PayloadRow<P>> rows)
{
    static const MessageDispatch<P> kNoTagsOrSpectra{};
    for (const PayloadRow<P>& row : rows) {
        if (data.metaType() == row.type) {
            row.deliver(protocol, data, kNoTagsOrSpectra);
            return true;
        }
    }
    return false;
}

// A short text reply (an identification): its bytes up to the first zero
// byte, never past size, as UTF-8.
QString replyText(const char* bytes, int size);

// A device file path as the device takes it: its UTF-8 bytes. False when they
// do not fit the device's name field (field bytes): a write must not go out
// under a name cut into another file's.
bool devicePathFits(const QString& path, int field, QByteArray& bytes);

// Name fields of the device file commands: the file transfer's control and
// the path header of the M20/M21 file commands.
constexpr int kTransferNameField = DEVFILE_NAME_SIZE;
constexpr int kPathHeaderNameField = 32;

} // namespace family
