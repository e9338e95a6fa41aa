/*
 * Writes and reads the text form of an SpcFile and derives its dead time and total.
 * spc_file_format appends the two times and then each count. spc_file_parse splits the bytes at
 * line feeds, parses each line with parseNumber and places the value by its line index, so an
 * unreadable line keeps its default 0 and does not shift later channels.
 */
#include "spectrum_file.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

// "%.12g" without the locale: 3600 -> "3600", 1e12 -> "1e+12".
void appendTime(std::string& out, double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::general, 12);
    if (result.ec == std::errc())
        out.append(buffer, result.ptr);
    else
        out.push_back('0');
    out.push_back('\n');
}

void appendCount(std::string& out, std::int32_t value)
{
    // The longest 32-bit value, "-2147483648", takes eleven characters, so 16 suffice.
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
    out.push_back('\n');
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// One line as a number: surrounding blanks (and a CR of a CR LF line end)
// are allowed, anything else after the number makes the line unreadable.
// Infinities, NaN and values beyond double's range are refused.
bool parseNumber(const char* begin, const char* end, double* value)
{
    while (begin < end && isBlank(*begin))
        ++begin;
    while (end > begin && isBlank(end[-1]))
        --end;
    // from_chars does not take a leading '+', so it is skipped here: " +12 " reads as 12.
    if (begin < end && *begin == '+')
        ++begin;
    if (begin == end)
        return false;
    double v = 0;
    const auto result = std::from_chars(begin, end, v, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

} // namespace

std::string spc_file_format(const SpcFile& file)
{
    std::string out;
    out.reserve(2 * 24 + kSpcChannels * 8);
    appendTime(out, file.liveTime);
    appendTime(out, file.clockTime);
    for (std::int32_t count : file.counts)
        appendCount(out, count);
    return out;
}

int spc_file_parse(const char* data, std::size_t size, SpcFile* out)
{
    SpcFile file;
    int numbers = 0;
    const char* pos = data;
    // A null pointer makes end equal data, so the loop does not run and 0 is returned.
    const char* const end = data ? data + size : data;
    for (int line = 0; line < 2 + kSpcChannels && pos < end; ++line) {
        const char* eol = pos;
        while (eol < end && *eol != '\n')
            ++eol;
        double value = 0;
        const bool ok = parseNumber(pos, eol, &value);
        // The line counter advances for unreadable lines too, so each later value stays at its own
        // line's place.
        pos = eol < end ? eol + 1 : end;
        if (!ok)
            continue;
        if (line == 0) {
            file.liveTime = value;
        } else if (line == 1) {
            file.clockTime = value;
        } else {
            // A count below zero is no count (it once showed as "Total: -4").
            const double whole = std::trunc(value);
            if (value < 0 || whole > double(std::numeric_limits<std::int32_t>::max()))
                continue;
            file.counts[std::size_t(line - 2)] = std::int32_t(whole);
        }
        ++numbers;
    }
    if (out)
        *out = file;
    return numbers;
}

double spc_file_dead_time(double liveTime, double clockTime)
{
    if (!(clockTime > 0))
        return 0;
    // Live 90 s and clock 100 s give 10 %.
    const double dead = (clockTime - liveTime) / clockTime * 100.0;
    return std::isfinite(dead) ? dead : 0;
}

std::int64_t spc_file_total(const SpcFile& file)
{
    std::int64_t total = 0;
    for (std::int32_t count : file.counts)
        total += count;
    return total;
}
