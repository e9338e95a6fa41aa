/*
 * Defines the M32 commands that need more than a one-line forwarder. The two 4-byte writes pack a
 * little-endian i32 before calling the family command. The three file moves hand devfile_read or
 * devfile_write the chunk size and per-step time-out set below. Each returns the result of
 * family::call on handle_.
 */
#include "protocols/M32Protocol.h"

#include "protocols/SpectrometerMessages.h"

namespace detail {
// Chunk limits and per-transaction time-outs of the family's file moves.
constexpr int kM32ReadChunk = 0x30000;
constexpr int kM32ReadTimeoutMs = 5000;
// readLogInfo passes this as the capacity, so its data buffer must hold at least 120000 bytes.
constexpr int kM32LogCapacity = 120000;
constexpr int kM32LogChunk = 65535;
constexpr int kM32LogTimeoutMs = 200;
constexpr int kM32WriteChunk = 0xFFFFF;
constexpr int kM32WriteTimeoutMs = 2000;
} // namespace detail

M32Protocol::M32Protocol() = default;

M32Protocol::~M32Protocol() = default;

bool M32Protocol::write8206(int value)
{
    RecordBlock<4> request;
    // Four little-endian bytes, so 1 goes out as 01 00 00 00.
    wire::writeLE<qint32>(request.bytes, value);
    return family::call<&m32_write_8206>(handle_, request.bytes);
}

bool M32Protocol::write8545(int value)
{
    RecordBlock<4> request;
    wire::writeLE<qint32>(request.bytes, value);
    return family::call<&m32_write_8545>(handle_, request.bytes);
}

bool M32Protocol::readFile(const char* path, char* data, int capacity, int selector1,
                           int selector2, int* received)
{
    // The selectors go out as unsigned, so -1 reaches the device as 0xFFFFFFFF.
    return family::call<&devfile_read>(handle_, path, data, capacity, uint32_t(selector1),
                                       uint32_t(selector2), detail::kM32ReadChunk, received,
                                       detail::kM32ReadTimeoutMs);
}

bool M32Protocol::readLogInfo(char* data)
{
    // Both selectors are 0 and no size output is given, so the caller cannot learn how many bytes
    // arrived.
    return family::call<&devfile_read>(handle_, "log/info", data, detail::kM32LogCapacity, 0u, 0u,
                                       detail::kM32LogChunk, nullptr, detail::kM32LogTimeoutMs);
}

bool M32Protocol::writeFile(const QString& path, int selector, const void* data, int length)
{
    // Only the constData pointer is passed, so name must outlive the devfile_write call.
    QByteArray name;
    if (!family::devicePathFits(path, family::kTransferNameField, name))
        return false;
    return family::call<&devfile_write>(handle_, name.constData(), data, length, uint32_t(selector),
                                        uint32_t(length), detail::kM32WriteChunk, nullptr,
                                        detail::kM32WriteTimeoutMs);
}
