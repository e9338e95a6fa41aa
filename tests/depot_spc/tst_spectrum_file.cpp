// The ".spc" spectrum file: the bytes written for known values, the write/read round trip,
// and damaged or foreign files, which read as far as they are readable and never fail.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "spectrum_file.h"

namespace {

// Parses into a default SpcFile and, when asked, hands back what spc_file_parse returned, which
// the cases below compare with the number of lines read as values.
SpcFile parse(const std::string& text, int* numbers = nullptr)
{
    SpcFile f;
    const int n = spc_file_parse(text.data(), text.size(), &f);
    if (numbers)
        *numbers = n;
    return f;
}

// Every item is ended with eol, the last one too, so lines({"90", "100"}) gives "90\n100\n"; a
// text without a final newline has to be written out by hand.
std::string lines(std::initializer_list<const char*> items, const char* eol = "\n")
{
    std::string s;
    for (const char* item : items) {
        s += item;
        s += eol;
    }
    return s;
}

} // namespace

// Two times, then 1024 channels, one value per line: 2 + 1024 = 1026 newlines, with the last line
// ended as well.
TEST(SpectrumFile, WritesOneValueALine)
{
    SpcFile f;
    f.liveTime = 3600;
    f.clockTime = 1e12;
    f.counts[0] = 5;
    f.counts[1] = -7;
    f.counts[1023] = std::numeric_limits<std::int32_t>::max();
    const std::string text = spc_file_format(f);
    // rfind with position 0 can only match at the start, so this is a prefix check: live time,
    // clock time, channel 0, channel 1 and the untouched channel 2 as 0.
    EXPECT_EQ(text.rfind("3600\n1e+12\n5\n-7\n0\n", 0), 0u);
    // A suffix check: the last match must end exactly at the end of the text, so channel 1022 is 0
    // and channel 1023 is the largest int32.
    EXPECT_EQ(text.size() - text.rfind("\n0\n2147483647\n"), std::string("\n0\n2147483647\n").size());
    size_t newlines = 0;
    for (char c : text)
        newlines += c == '\n';
    EXPECT_EQ(newlines, 1026u);
    EXPECT_EQ(text.back(), '\n');
}

struct TimeCase
{
    double value;
    const char* text;
};

class TimeFormat : public testing::TestWithParam<TimeCase> {};

// General format with 12 significant digits, the same whatever the locale.
TEST_P(TimeFormat, Line)
{
    SpcFile f;
    f.liveTime = GetParam().value;
    const std::string text = spc_file_format(f);
    EXPECT_EQ(text.substr(0, text.find('\n')), GetParam().text);
}

// 123456789012345 has 15 digits, so it is rounded to 12 and written with an exponent; 999999999999
// has exactly 12 and stays plain; small values get a two-digit exponent, as in 1e-05.
INSTANTIATE_TEST_SUITE_P(
    Values, TimeFormat,
    testing::Values(TimeCase{0, "0"}, TimeCase{3600, "3600"}, TimeCase{2970.5, "2970.5"},
                    TimeCase{1e12, "1e+12"}, TimeCase{123456789012345.0, "1.23456789012e+14"},
                    TimeCase{999999999999.0, "999999999999"}, TimeCase{0.001, "0.001"},
                    TimeCase{1e-5, "1e-05"}));

TEST(SpectrumFile, RoundTrip)
{
    SpcFile f;
    f.liveTime = 2970;
    f.clockTime = 1e12;
    // The largest value, 1023 * 2097143 = 2145377289, still fits in int32, so every channel comes
    // back unchanged.
    for (int i = 0; i < kSpcChannels; ++i)
        f.counts[size_t(i)] = i * 2097143;
    f.counts[7] = std::numeric_limits<std::int32_t>::max();
    int numbers = 0;
    const SpcFile back = parse(spc_file_format(f), &numbers);
    EXPECT_EQ(numbers, 1026);
    EXPECT_EQ(back.liveTime, f.liveTime);
    EXPECT_EQ(back.clockTime, f.clockTime);
    EXPECT_EQ(back.counts, f.counts);
    EXPECT_EQ(spc_file_total(back), spc_file_total(f));
}

// Expected result for one damaged text: the times, channels 0 and 1, and how many values were
// read; every other channel must stay 0.
struct Damaged
{
    const char* name;
    std::string text;
    double live;
    double clock;
    std::int32_t ch0;
    std::int32_t ch1;
    int numbers;
};

class DamagedFile : public testing::TestWithParam<Damaged> {};

TEST_P(DamagedFile, ReadsWhatIsReadable)
{
    const Damaged& d = GetParam();
    int numbers = -1;
    const SpcFile f = parse(d.text, &numbers);
    EXPECT_EQ(f.liveTime, d.live);
    EXPECT_EQ(f.clockTime, d.clock);
    EXPECT_EQ(f.counts[0], d.ch0);
    EXPECT_EQ(f.counts[1], d.ch1);
    EXPECT_EQ(numbers, d.numbers);
    for (int i = 2; i < kSpcChannels; ++i)
        ASSERT_EQ(f.counts[size_t(i)], 0) << "channel " << i;
}

// Each line keeps its place: a rejected line leaves its field at 0 and is not counted, but the
// lines after it still go to their own fields, so in text_lines "100" is the clock time and "5" is
// channel 1. Counts are truncated towards zero, so "-0.5" reads as 0 and is counted. The lambda
// names each case after its name field.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFile,
    testing::Values(
        Damaged{"empty", "", 0, 0, 0, 0, 0},
        Damaged{"times_only", lines({"3600", "3700"}), 3600, 3700, 0, 0, 2},
        Damaged{"crlf", lines({"90", "100", "4", "5"}, "\r\n"), 90, 100, 4, 5, 4},
        Damaged{"no_final_newline", "90\n100\n4\n5", 90, 100, 4, 5, 4},
        Damaged{"blanks_and_plus", lines({" 90 ", "\t+100", "  +4", "5  "}), 90, 100, 4, 5, 4},
        Damaged{"text_lines", lines({"live", "100", "x1", "5"}), 0, 100, 0, 5, 2},
        Damaged{"trailing_junk", lines({"90s", "100", "12abc", "5"}), 0, 100, 0, 5, 2},
        Damaged{"decimal_comma", lines({"90,5", "100", "1,5", "5"}), 0, 100, 0, 5, 2},
        Damaged{"not_finite", lines({"nan", "inf", "-inf", "NaN"}), 0, 0, 0, 0, 0},
        Damaged{"beyond_double", lines({"1e400", "-1e400", "1", "2"}), 0, 0, 1, 2, 2},
        Damaged{"beyond_a_count", lines({"1", "2", "3e9", "-2147483649"}), 1, 2, 0, 0, 2},
        Damaged{"count_limits", lines({"1", "2", "2147483647", "0"}), 1, 2,
                std::numeric_limits<std::int32_t>::max(), 0, 4},
        Damaged{"fractions_truncated", lines({"1.5", "2.5", "2.9", "0.9"}), 1.5, 2.5, 2, 0, 4},
        // Counts below zero read as 0, like any other bad value.
        Damaged{"negative_counts", lines({"90", "100", "-4", "-2147483648"}), 90, 100, 0, 0, 2},
        Damaged{"negative_fraction", lines({"90", "100", "-0.5", "7"}), 90, 100, 0, 7, 3},
        Damaged{"negative_and_text", lines({"x", "y", "-1", "z"}), 0, 0, 0, 0, 0},
        Damaged{"empty_lines", lines({"", "", "", "6"}), 0, 0, 0, 6, 1},
        Damaged{"nul_bytes", std::string("9\0\n8\n7\n", 7), 0, 8, 7, 0, 2},
        Damaged{"hex_not_read", lines({"0x10", "100", "0x1", "1"}), 0, 100, 0, 1, 2},
        Damaged{"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), 0, 0, 0, 0, 0}),
    [](const testing::TestParamInfo<Damaged>& info) { return std::string(info.param.name); });

// Exactly 1026 values are read; 99999 and the text after it change nothing, so the total is 0 + 1
// + ... + 1023 = 1023 * 1024 / 2 = 523776.
TEST(SpectrumFile, LinesAfterTheLastChannelAreIgnored)
{
    std::string text = "1\n2\n";
    for (int i = 0; i < kSpcChannels; ++i)
        text += std::to_string(i) + "\n";
    text += "99999\nnot a number\n";
    int numbers = 0;
    const SpcFile f = parse(text, &numbers);
    EXPECT_EQ(numbers, 1026);
    EXPECT_EQ(f.counts[1023], 1023);
    EXPECT_EQ(spc_file_total(f), std::int64_t(1023) * 1024 / 2);
}

// 1024 * 2147483647 = 2199023254528, far beyond int32, so the total must be summed in 64 bits.
TEST(SpectrumFile, TotalDoesNotWrap)
{
    SpcFile f;
    f.counts.fill(std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(spc_file_total(f), std::int64_t(1024) * std::numeric_limits<std::int32_t>::max());
}

TEST(SpectrumFile, DeadTime)
{
    // Both cases give (clock - live) / clock * 100: (100 - 90) / 100 * 100 = 10 and (1000 - 990) /
    // 1000 * 100 = 1.
    EXPECT_DOUBLE_EQ(spc_file_dead_time(90, 100), 10.0);
    EXPECT_DOUBLE_EQ(spc_file_dead_time(990, 1000), 1.0);
    // No clock time: no division by zero.
    EXPECT_EQ(spc_file_dead_time(0, 0), 0.0);
    EXPECT_EQ(spc_file_dead_time(5, 0), 0.0);
    EXPECT_EQ(spc_file_dead_time(5, -1), 0.0);
    // A result beyond double (a damaged file) shows as 0, not inf.
    EXPECT_EQ(spc_file_dead_time(-1e308, 1e-308), 0.0);
}

TEST(SpectrumFile, NullInput)
{
    SpcFile f;
    // Set beforehand so the check below shows that a null text still resets the output to a
    // default file.
    f.liveTime = 5;
    EXPECT_EQ(spc_file_parse(nullptr, 10, &f), 0);
    EXPECT_EQ(f.liveTime, 0);
    // A null output is accepted and the parse still reports the one value read.
    EXPECT_EQ(spc_file_parse("1\n", 2, nullptr), 1);
}
