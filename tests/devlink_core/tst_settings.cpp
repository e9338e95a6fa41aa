// Library settings: defaults, environment overrides, setters, the COMn
// device path and the PIN mask used wherever a connection string is logged.
#include "devlink/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// These are every environment variable the tests touch. SetUp saves and unsets them, and TearDown
// restores them, so the defaults hold whatever the caller's environment contains.
const char* const kEnv[] = {"SONDREX_SERIAL_PATTERN", "SONDREX_BT_PIN", "SONDREX_LOOPBACK_ONLY",
                            "SONDREX_DISCOVERY_PORT", "SONDREX_FTDI_LIBRARY"};

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : kEnv) {
            const char* v = std::getenv(name);
            // nullopt marks a variable that was unset, so TearDown can tell an absent variable
            // from one that was set to an empty string.
            saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
            unsetenv(name);
        }
        // The reload comes after the unsetting, so the library's values are rebuilt from the
        // cleared environment rather than kept from before.
        settings_reload();
    }
    void TearDown() override
    {
        for (auto& [name, value] : saved) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
        // A second reload puts the restored environment back into effect for code that runs after
        // the test.
        settings_reload();
    }
    static std::string text(int (*get)(char*, int))
    {
        // The buffer has room for the longest allowed text plus its terminator. A nonzero return
        // from the getter becomes "<error>", so a failure cannot pass as a value.
        char buf[SETTINGS_TEXT_MAX + 1];
        return get(buf, sizeof buf) == 0 ? buf : "<error>";
    }
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
};

TEST_F(SettingsTest, DefaultsWithoutEnvironment)
{
    EXPECT_EQ(text(settings_get_serial_pattern), "/dev/ttyS{n-1}");
    EXPECT_EQ(text(settings_get_bt_pin), "0000");
    EXPECT_EQ(settings_get_loopback_only(), 0);
    EXPECT_EQ(settings_get_discovery_port(), 4455);
    EXPECT_EQ(text(settings_get_ftdi_library), "libftd2xx.so");
}

// Precedence is default, then environment (after a reload), then setter. The setter values win
// even though the environment still holds 4321 and 5566.
TEST_F(SettingsTest, EnvironmentOverridesAndSettersOverrideThat)
{
    setenv("SONDREX_SERIAL_PATTERN", "/dev/ttyUSB{n}", 1);
    setenv("SONDREX_BT_PIN", "4321", 1);
    setenv("SONDREX_LOOPBACK_ONLY", "1", 1);
    setenv("SONDREX_DISCOVERY_PORT", "5566", 1);
    setenv("SONDREX_FTDI_LIBRARY", "/opt/ftdi/libftd2xx.so.1", 1);
    settings_reload();
    EXPECT_EQ(text(settings_get_serial_pattern), "/dev/ttyUSB{n}");
    EXPECT_EQ(text(settings_get_bt_pin), "4321");
    EXPECT_EQ(settings_get_loopback_only(), 1);
    EXPECT_EQ(settings_get_discovery_port(), 5566);
    EXPECT_EQ(text(settings_get_ftdi_library), "/opt/ftdi/libftd2xx.so.1");

    EXPECT_EQ(settings_set_bt_pin("9999"), 0);
    settings_set_loopback_only(0);
    EXPECT_EQ(settings_set_discovery_port(6000), 0);
    EXPECT_EQ(text(settings_get_bt_pin), "9999");
    EXPECT_EQ(settings_get_loopback_only(), 0);
    EXPECT_EQ(settings_get_discovery_port(), 6000);
}

TEST_F(SettingsTest, MalformedValuesAreRefused)
{
    // 70000 is beyond the 16-bit port range, and the PIN contains a '/', the separator that
    // settings_mask_pin splits on. Neither value is clamped: both fall back to their defaults.
    setenv("SONDREX_DISCOVERY_PORT", "70000", 1);
    setenv("SONDREX_BT_PIN", "12/34", 1);
    settings_reload();
    EXPECT_EQ(settings_get_discovery_port(), 4455);
    EXPECT_EQ(text(settings_get_bt_pin), "0000");
    EXPECT_EQ(settings_set_bt_pin(""), -1);
    EXPECT_EQ(settings_set_bt_pin(nullptr), -1);
    // A 32-character PIN and a 300-character library path are both refused as too long.
    EXPECT_EQ(settings_set_bt_pin(std::string(32, '1').c_str()), -1);
    EXPECT_EQ(settings_set_discovery_port(0), -1);
    EXPECT_EQ(settings_set_serial_pattern(""), -1);
    EXPECT_EQ(settings_set_ftdi_library(std::string(300, 'x').c_str()), -1);
    // Three bytes cannot hold "0000" plus its terminator, so the getter fails rather than
    // truncating.
    char small[3];
    EXPECT_EQ(settings_get_bt_pin(small, sizeof small), -1) << "does not fit";
}

struct PathCase {
    const char* pattern;
    unsigned number;
    int size;
    const char* path; // nullptr: -1
};

class SerialPath : public SettingsTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(SerialPath, FollowsThePattern)
{
    const PathCase& c = GetParam();
    ASSERT_EQ(settings_set_serial_pattern(c.pattern), 0);
    // The output is preset, but the failing cases check only the return value, not whether out was
    // touched.
    char out[64] = "untouched";
    int rc = settings_serial_device_path(c.number, out, c.size);
    if (c.path) {
        EXPECT_EQ(rc, 0);
        EXPECT_STREQ(out, c.path);
    } else {
        EXPECT_EQ(rc, -1);
    }
}

// {n-1} writes number minus one (3 gives "2", 65535 gives "65534"), and 0 is refused. {n} writes
// the number itself, so 0 gives "0". '%' in the pattern is copied literally. "/dev/ttyS2" is 10
// characters plus a terminator, so size 11 fits and size 10 fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, SerialPath,
    ::testing::Values(PathCase{"/dev/ttyS{n-1}", 3, 64, "/dev/ttyS2"},
                      PathCase{"/dev/ttyS{n-1}", 1, 64, "/dev/ttyS0"},
                      PathCase{"/dev/ttyS{n-1}", 65535, 64, "/dev/ttyS65534"},
                      PathCase{"/dev/ttyS{n-1}", 0, 64, nullptr},
                      PathCase{"/dev/ttyUSB{n}", 0, 64, "/dev/ttyUSB0"},
                      PathCase{"/dev/%s%n{n}", 7, 64, "/dev/%s%n7"}, // no format is ever built
                      PathCase{"/dev/ttyS{n-1}", 3, 11, "/dev/ttyS2"},  // exactly fits
                      PathCase{"/dev/ttyS{n-1}", 3, 10, nullptr}));

struct MaskCase {
    const char* in;
    int size;
    // This is the whole expected output, compared with strcmp after a return of 0.
    const char* out;
};

class MaskPin : public SettingsTest, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(MaskPin, HidesOnlyTheBluetoothPin)
{
    const MaskCase& c = GetParam();
    char out[128];
    ASSERT_EQ(settings_mask_pin(c.in, out, c.size), 0);
    EXPECT_STREQ(out, c.out);
}

// The masked field is the fourth non-empty '/'-separated field, since empty fields are skipped: in
// "BLTH//00:11//1///987654/5" the fields are BLTH, 00:11, 1 and 987654. A PIN of any length
// becomes "****". With size 26 the output stops after 25 characters, "BLTH/00:11:22:33:44:55/1/",
// before the PIN, and the call still returns 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, MaskPin,
    ::testing::Values(
        MaskCase{"BLTH/00:11:22:33:44:55/1/1234/60000/16769104/Dev", 128,
                 "BLTH/00:11:22:33:44:55/1/****/60000/16769104/Dev"},
        MaskCase{"BLTH//00:11//1///987654/5", 128, "BLTH//00:11//1///****/5"},
        MaskCase{"BLTH/00:11/1", 128, "BLTH/00:11/1"},
        MaskCase{"NETW/127.0.0.1/4444/1000", 128, "NETW/127.0.0.1/4444/1000"},
        MaskCase{"BLTH/00:11:22:33:44:55/1/1234/60000", 26, "BLTH/00:11:22:33:44:55/1/"}));

TEST_F(SettingsTest, MaskRefusesNullArguments)
{
    char out[8];
    // A null input, a null output or a size of 0 each return -1.
    EXPECT_EQ(settings_mask_pin(nullptr, out, sizeof out), -1);
    EXPECT_EQ(settings_mask_pin("BLTH", nullptr, 8), -1);
    EXPECT_EQ(settings_mask_pin("BLTH", out, 0), -1);
}

} // namespace
