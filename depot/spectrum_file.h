// The depot spectrum file (".spc"): plain text, one value per line, every
// line ended by a line feed. Line 1 the live-time sum, line 2 the clock-time
// sum (general format, 12 significant digits), lines 3 to 1026 the counts of
// channels 0 to 1023 as decimal integers.
//
// No Qt here: the same reader runs in the dialog and under the fuzzer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int kSpcChannels = 1024;

struct SpcFile
{
    double liveTime = 0;
    double clockTime = 0;
    std::array<std::int32_t, kSpcChannels> counts{};
};

// The file's bytes. Numbers are written the same in every locale (the
// program runs with the user's locale, which may use a decimal comma).
std::string spc_file_format(const SpcFile& file);

// Reads a file's bytes into *out; never fails. Files written on other
// systems may end their lines with CR LF. A line that is missing, is not a
// number, or holds a value that is not finite (or, for a channel, is
// negative or does not fit a 32-bit count) reads as 0; channel values are
// truncated toward zero;
// lines after the last channel are ignored. Returns the number of lines
// that were read as numbers (0 to 1026), for callers that want to tell an
// empty or foreign file apart.
int spc_file_parse(const char* data, std::size_t size, SpcFile* out);

// Dead time in percent: (clock - live) / clock * 100; 0 when the clock time
// is not positive, so a spectrum without a clock never shows inf or nan.
double spc_file_dead_time(double liveTime, double clockTime);

// Sum of all channels, without wrapping.
std::int64_t spc_file_total(const SpcFile& file);
