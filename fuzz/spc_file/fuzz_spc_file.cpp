// The spectrum file reader on any bytes: it must never fail, read only finite times, and a
// file it wrote from what it read must read back to the same counts.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "spectrum_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SpcFile file;
    const int numbers = spc_file_parse(reinterpret_cast<const char*>(data), size, &file);
    if (numbers < 0 || numbers > 2 + kSpcChannels)
        std::abort();
    if (!std::isfinite(file.liveTime) || !std::isfinite(file.clockTime))
        std::abort();
    if (!std::isfinite(spc_file_dead_time(file.liveTime, file.clockTime)))
        std::abort();
    (void)spc_file_total(file);

    const std::string written = spc_file_format(file);
    SpcFile again;
    // Every channel line it wrote reads back (a subnormal time may not).
    if (spc_file_parse(written.data(), written.size(), &again) < kSpcChannels)
        std::abort();
    if (again.counts != file.counts)
        std::abort();
    return 0;
}
