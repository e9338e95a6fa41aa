// FTDI transport against the fake D2XX library: line settings, adapter
// listing, EEPROM and data over a connection.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "support/comm_events.h"
#include "support/device_e2e.h"
#include "devlink/comm.h"
#include "devlink/settings.h"
#include "devlink/transport/ftdi.h"
#include "fake_ftd2xx.h"

namespace {

// Each test starts with the library-path setting pointed at the fake driver, an empty adapter
// table and a started comm layer. Teardown reverses that order: comm is shut down before the fake
// is cleared.
class Ftdi : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(settings_set_ftdi_library(FAKE_FTD2XX_PATH), 0);
        fake_ftd2xx_reset();
        ASSERT_EQ(comm_init(), 0);
    }
    void TearDown() override
    {
        comm_shutdown();
        fake_ftd2xx_reset();
    }

    // Opens a connection string and waits for its first event (1 or 2).
    int open(const char* text, CommEvents& events)
    {
        int id = 0;
        EXPECT_EQ(comm_open(&id, text, CommEvents::callback, 8192, 200, &events), 0);
        std::unique_lock<std::mutex> guard(events.lock);
        // Waits up to 10 s for any first event, connected or failed alike. The returned id says
        // nothing about which one arrived, so each caller checks its events for
        // COMM_EVENT_CONNECTED or COMM_EVENT_CONNECT_FAILED itself.
        events.changed.wait_for(guard, std::chrono::seconds(10), [&] { return !events.codes.empty(); });
        return id;
    }
};

// One connection string and the driver state it must leave. When baud_calls is 0, the line-setting
// calls must not happen at all, and the value fields are then left unchecked. Traced rows: USBF
// strings, even with 9600/7 appended, expect no calls. "USBS/.../9600/7/3/2/1" expects stop 2,
// parity 2 and flow 0x100. "USBS/.../38400/9/0/7/2" expects 8 bits and zero for stop, parity and
// flow.
struct LineCase {
    const char* text;
    int baud_calls;
    unsigned long baud;
    int bits, stop, parity, flow;
};

class FtdiLine : public Ftdi, public ::testing::WithParamInterface<LineCase> {};

TEST_P(FtdiLine, OpensAdapterWithTheStringsLineSettings)
{
    const LineCase& c = GetParam();
    fake_ftd2xx_add("FT123456", "Sondrex KV-18", 0x0403, 0x6001);
    CommEvents events;
    int id = open(c.text, events);
    ASSERT_TRUE(events.wait_for(COMM_EVENT_CONNECTED));
    FakeFtdiLine line;
    ASSERT_EQ(fake_ftd2xx_line("FT123456", &line), 0);
    EXPECT_EQ(line.open, 1);
    // The buffers are purged once on open, for USBF and USBS strings alike.
    EXPECT_EQ(line.purges, 1);
    EXPECT_EQ(line.baud_calls, c.baud_calls);
    // Data characteristics and flow control are expected exactly as often as the baud rate, so the
    // three settings are applied together or not at all.
    EXPECT_EQ(line.chars_calls, c.baud_calls);
    EXPECT_EQ(line.flow_calls, c.baud_calls);
    if (c.baud_calls) {
        EXPECT_EQ(line.baud, c.baud);
        EXPECT_EQ(line.bits, c.bits);
        EXPECT_EQ(line.stop, c.stop);
        EXPECT_EQ(line.parity, c.parity);
        EXPECT_EQ(line.flow, c.flow);
    }
    comm_close(id);
    // After comm_close the fake must show no open handle, so close releases the adapter.
    ASSERT_EQ(fake_ftd2xx_line("FT123456", &line), 0);
    EXPECT_EQ(line.open, 0);
}

// Driver codes: stop bits 0 one, 1 one and a half, 2 two; parity 0 none,
// 1 odd, 2 even; flow 0x100 RTS/CTS.
INSTANTIATE_TEST_SUITE_P(
    Strings, FtdiLine,
    ::testing::Values(LineCase{"USBF/FT123456", 0, 0, 0, 0, 0, 0},
                      LineCase{"USBF/FT123456/9600/7", 0, 0, 0, 0, 0, 0},
                      LineCase{"USBS/FT123456/115200/8/1/0/0", 1, 115200, 8, 0, 0, 0},
                      LineCase{"USBS/FT123456/9600/7/3/2/1", 1, 9600, 7, 2, 2, 0x100},
                      LineCase{"USBS/FT123456/19200/5/2/1/0", 1, 19200, 5, 1, 1, 0},
                      LineCase{"USBS/FT123456/38400/9/0/7/2", 1, 38400, 8, 0, 0, 0},
                      LineCase{"USBS/FT123456/57600/6/1/0/1", 1, 57600, 6, 0, 0, 0x100}));

TEST_F(Ftdi, AdapterNotAttachedFailsWithReport)
{
    ErrorReports reports;
    fake_ftd2xx_add("FT000001", "Sondrex KV-18", 0x1781, 0x0c44);
    CommEvents events;
    // The only attached adapter has a different serial. The open must fail, never report
    // connected, and the error report must name the serial that was asked for.
    open("USBF/FT999999", events);
    ASSERT_TRUE(events.wait_for(COMM_EVENT_CONNECT_FAILED));
    EXPECT_EQ(events.count(COMM_EVENT_CONNECTED), 0);
    EXPECT_TRUE(reports.contains("Could not open device 'FT999999'!"));
}

TEST_F(Ftdi, CarriesBytesBothWaysAndEndsWhenClosed)
{
    fake_ftd2xx_add("FTDATA01", "Sondrex KV-18", 0x1781, 0x0c44);
    int peer = fake_ftd2xx_instrument_fd("FTDATA01");
    ASSERT_GE(peer, 0);
    CommEvents events;
    int id = open("USBF/FTDATA01", events);
    ASSERT_TRUE(events.wait_for(COMM_EVENT_CONNECTED));

    // 20000 bytes are sent, so delivery can span several data events. wait_for_data waits for the
    // total, not for one event.
    std::string big(20000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    ASSERT_EQ(send(peer, big.data(), big.size(), 0), static_cast<ssize_t>(big.size()));
    ASSERT_TRUE(events.wait_for_data(big.size()));
    {
        std::lock_guard<std::mutex> guard(events.lock);
        EXPECT_EQ(events.data, big);
    }

    const char request[] = "request bytes";
    int sent = 0;
    // sizeof request counts the terminating NUL, so 14 bytes go out: 13 characters plus the NUL.
    ASSERT_EQ(comm_send(id, request, sizeof request, &sent, 1000), 0);
    EXPECT_EQ(sent, static_cast<int>(sizeof request));
    char got[sizeof request] = {};
    size_t have = 0;
    // A stream socket may return fewer bytes per recv, so the loop collects until all 14 have
    // arrived. A result of 0 or less fails, because that means the connection ended early.
    while (have < sizeof request) {
        ssize_t n = recv(peer, got + have, sizeof got - have, 0);
        ASSERT_GT(n, 0);
        have += static_cast<size_t>(n);
    }
    EXPECT_EQ(std::memcmp(got, request, sizeof request), 0);

    // Closing must end the connection with COMM_EVENT_FINISHED, and the close plus that check must
    // take less than 4 s.
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(comm_close(id), 0);
    EXPECT_TRUE(events.wait_for(COMM_EVENT_FINISHED, 0));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(4));
    close(peer);
}

TEST_F(Ftdi, SendOnAStalledLineFailsInsteadOfHanging)
{
    fake_ftd2xx_add("FTSTALL1", "Sondrex KV-18", 0x1781, 0x0c44);
    CommEvents events;
    int id = open("USBF/FTSTALL1", events);
    ASSERT_TRUE(events.wait_for(COMM_EVENT_CONNECTED));
    // From here on, FT_Write on this adapter returns FT_OK and writes nothing.
    fake_ftd2xx_stall("FTSTALL1", 1);

    const char request[] = "request bytes";
    // Starts at -1, so a count of 0 can only come from the send storing it.
    std::atomic<int> sent{-1};
    // The send runs on its own thread with a 100 ms limit, so a send that never returns shows up
    // as the 10 s future wait expiring rather than blocking the test.
    auto result = std::async(std::launch::async, [&] {
        int n = 0;
        int rc = comm_send(id, request, sizeof request, &n, 100);
        sent = n;
        return rc;
    });
    const bool returned = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(returned) << "comm_send still waits on a line that takes nothing";
    // Unstalling has to come before result.get(), because get() blocks until the send returns.
    fake_ftd2xx_stall("FTSTALL1", 0);  // lets a hanging send finish, so the test ends
    EXPECT_NE(result.get(), 0);
    EXPECT_EQ(sent.load(), 0);
    comm_close(id);
}

TEST_F(Ftdi, IdleConnectionReportsTimeouts)
{
    fake_ftd2xx_add("FTIDLE01", "Sondrex KV-18", 0x1781, 0x0c44);
    CommEvents events;
    int id = open("USBF/FTIDLE01", events);
    ASSERT_TRUE(events.wait_for(COMM_EVENT_CONNECTED));
    // open() passes a 200 ms wait time-out, so a connection with no traffic must produce at least
    // two COMM_EVENT_TIMEOUT events.
    EXPECT_TRUE(events.wait_for_count(COMM_EVENT_TIMEOUT, 2));
    comm_close(id);
}

TEST_F(Ftdi, DeviceIsIdentifiedAndCommanded)
{
    fake_ftd2xx_add("FTKV1800", "Sondrex KV-18", 0x1781, 0x0c44);
    fake::FakeInstrument instrument;
    script_m52(instrument);
    // The fake instrument serves the instrument's end of the adapter's socket pair. The shared
    // helper then identifies it and sends commands over the USBS string.
    instrument.serve_fd(fake_ftd2xx_instrument_fd("FTKV1800"), true);
    expect_identified_and_commanded("USBS/FTKV1800/115200/8/1/0/0", instrument);
}

// ---- listing ----

struct ListCase {
    const char* name;
    const char* description_pattern;
    const char* serial_pattern;
    // Limits how many adapters are examined, not how many match. With 3, only the first three
    // adapters added are considered.
    int maximum;
    // Expected serials in the order the adapters were added. The listed strings carry the vendor
    // and product ids passed to ftdi_list as four lowercase hex digits, not the adapter's own ids.
    std::vector<std::string> serials;
};

class FtdiList : public Ftdi, public ::testing::WithParamInterface<ListCase> {};

TEST_P(FtdiList, MatchesPatterns)
{
    const ListCase& c = GetParam();
    fake_ftd2xx_add("FT12", "Sondrex A", 0x0403, 0x6001);
    fake_ftd2xx_add("FT1234", "Sondrex B", 0x0403, 0x6015);
    fake_ftd2xx_add("FT1", "Other", 0x0403, 0x6001);
    fake_ftd2xx_add("XX", "", 0x0403, 0x6001);  // no description: never listed
    fake_ftd2xx_add("AB12", "Sondrex C", 0x0403, 0x6001);
    char names[8][64];
    char strings[8][128];
    // Both buffers are filled with 0x55 first, so any slot written beyond count can be detected.
    std::memset(names, 0x55, sizeof names);
    std::memset(strings, 0x55, sizeof strings);
    int count = -1;
    // Both buffers are passed as flat arrays whose rows are 64 and 128 bytes wide.
    ASSERT_EQ(ftdi_list(&names[0][0], &strings[0][0], c.maximum, &count, c.description_pattern,
                        c.serial_pattern, 0x1781, 0x0c44),
              0);
    ASSERT_EQ(count, static_cast<int>(c.serials.size()));
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(std::string(strings[i]), "USBF/" + c.serials[i] + "/1781/0c44");
    // Nothing is written past the entries reported.
    for (int i = count; i < 8; ++i)
        EXPECT_EQ(static_cast<unsigned char>(strings[i][0]), 0x55);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, FtdiList,
    ::testing::Values(
        ListCase{"EmptyPatternsListAll", "", "", 8, {"FT12", "FT1234", "FT1", "AB12"}},
        ListCase{"NullPatternsListAll", nullptr, nullptr, 8, {"FT12", "FT1234", "FT1", "AB12"}},
        ListCase{"SerialWildcards", "", "FT??", 8, {"FT12", "FT1234"}},
        ListCase{"SerialPrefix", "", "FT1", 8, {"FT12", "FT1234", "FT1"}},
        ListCase{"DescriptionPrefix", "Sondrex", "", 8, {"FT12", "FT1234", "AB12"}},
        ListCase{"DescriptionWildcard", "S?ndrex B", "", 8, {"FT1234"}},
        ListCase{"PatternLongerThanText", "Other thing", "", 8, {}},
        ListCase{"BothPatterns", "Sondrex", "??12", 8, {"FT12", "FT1234", "AB12"}},
        ListCase{"MaximumLimitsExamined", "", "", 3, {"FT12", "FT1234", "FT1"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(Ftdi, ListGivesDescriptionsAndAcceptsNullBuffers)
{
    // Gives a 64-character description and a 16-character serial, to check truncation against the
    // row widths.
    fake_ftd2xx_add("FT0000000000SIXT", std::string(64, 'D').c_str(), 0x0403, 0x6001);
    char names[2][64];
    int count = 0;
    ASSERT_EQ(ftdi_list(&names[0][0], nullptr, 2, &count, "", "", 0x1781, 0x0c44), 0);
    ASSERT_EQ(count, 1);
    // 63 characters plus the terminator fill the 64-byte name row, so the description is cut
    // rather than overflowing.
    EXPECT_EQ(std::string(names[0]), std::string(63, 'D'));
    char strings[2][128];
    // Either buffer may be null; the other is still filled.
    ASSERT_EQ(ftdi_list(nullptr, &strings[0][0], 2, &count, "", "", 0x1781, 0x0c44), 0);
    EXPECT_EQ(std::string(strings[0]), "USBF/FT0000000000SIXT/1781/0c44");
    // With both buffers and the count all null, and ids of 0, the call is refused with -1.
    EXPECT_EQ(ftdi_list(nullptr, nullptr, 2, nullptr, "", "", 0, 0), -1);
}

// ---- EEPROM ----

std::vector<uint16_t> valid_image()
{
    // Data words 0 to 62 get 0x1000 + i * 0x0101; for example, word 5 is 0x1505. Word 63 then
    // holds the checksum over the first 63 words, so the image is valid.
    std::vector<uint16_t> words(64);
    for (int i = 0; i < 63; ++i)
        words[i] = static_cast<uint16_t>(0x1000 + i * 0x0101);
    words[63] = ftdi_eeprom_checksum(words.data());
    return words;
}

TEST(FtdiChecksum, MatchesTheAdaptersAlgorithm)
{
    // Computed by hand for an erased EEPROM: every word 0xFFFF.
    std::vector<uint16_t> erased(64, 0xFFFF);
    // The sum starts at 0xAAAA. Each of words 0 to 62 is XORed in, then the sum is rotated left by
    // one bit. For an erased image, 0xAAAA ^ 0xFFFF = 0x5555, which rotates back to 0xAAAA, so the
    // expected result stays 0xAAAA.
    uint16_t sum = 0xAAAA;
    for (int i = 0; i < 63; ++i) {
        sum ^= 0xFFFF;
        sum = static_cast<uint16_t>((sum << 1) | (sum >> 15));
    }
    EXPECT_EQ(ftdi_eeprom_checksum(erased.data()), sum);
}

struct EepromCase {
    const char* name;
    int byte_count;
    // Index of the word whose bit 8 is flipped before the image is stored.
    int damaged_word;  // -1: intact image
    int result;
};

class FtdiEeprom : public Ftdi, public ::testing::WithParamInterface<EepromCase> {};

// Bytes are delivered low byte first: byte 2k is the low byte of word k and byte 2k+1 is its high
// byte. At most 128 bytes are delivered. A 64-byte read still verifies all 64 words, but the
// 10-byte row passes despite damage at word 50. Damaged data is delivered even when the call
// returns -1.
TEST_P(FtdiEeprom, ReadVerifiesChecksumOverWholeEeprom)
{
    const EepromCase& c = GetParam();
    fake_ftd2xx_add("FTEE0001", "Sondrex KV-18", 0x1781, 0x0c44);
    std::vector<uint16_t> image = valid_image();
    if (c.damaged_word >= 0)
        image[c.damaged_word] ^= 0x0100;
    fake_ftd2xx_set_eeprom("FTEE0001", image.data());
    CommEvents events;
    int id = open("USBF/FTEE0001", events);
    ASSERT_TRUE(events.wait_for(COMM_EVENT_CONNECTED));

    ErrorReports reports;
    // The 16 extra bytes stay 0xEE, so any write past byte_count can be seen.
    std::vector<uint8_t> buffer(c.byte_count + 16, 0xEE);
    EXPECT_EQ(ftdi_eeprom_read_conn(id, buffer.data(), c.byte_count), c.result);
    // With a count of 200, only 128 bytes come from the EEPROM. Bytes 128 to 199 are left
    // unchecked, and the guard check starts at 200.
    int delivered = std::min(c.byte_count, 128);
    for (int i = 0; i < delivered; ++i)
        ASSERT_EQ(buffer[i], static_cast<uint8_t>(image[i / 2] >> (8 * (i % 2)))) << i;
    // The caller's buffer is never written past the count it gave.
    for (size_t i = static_cast<size_t>(c.byte_count); i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], 0xEE) << i;
    // The checksum report must appear exactly for the cases that return -1.
    EXPECT_EQ(reports.contains("FTDI EEPROM checksum error!"), c.result == -1);
    comm_close(id);
}

INSTANTIATE_TEST_SUITE_P(
    Images, FtdiEeprom,
    ::testing::Values(EepromCase{"Whole", 128, -1, 0}, EepromCase{"WholeDamaged", 128, 5, -1},
                      EepromCase{"ChecksumWordDamaged", 128, 63, -1},
                      EepromCase{"LargerCountCut", 200, -1, 0},
                      // 64 bytes deliver 32 words, but the sum covers all 64.
                      EepromCase{"HalfIntact", 64, -1, 0},
                      EepromCase{"HalfDamagedBeyondCount", 64, 50, -1},
                      EepromCase{"ShortNotVerified", 10, 50, 0},
                      EepromCase{"OddCount", 7, -1, 0}),
    [](const auto& info) { return info.param.name; });

TEST_F(Ftdi, EepromWriteErasesAndWritesWords)
{
    fake_ftd2xx_add("FTEE0002", "Sondrex KV-18", 0x1781, 0x0c44);
    CommEvents events;
    int id = open("USBF/FTEE0002", events);
    ASSERT_TRUE(events.wait_for(COMM_EVENT_CONNECTED));
    std::vector<uint16_t> image = valid_image();
    std::vector<uint8_t> bytes(128);
    // Packs the words low byte first, the same layout the read delivers.
    for (int i = 0; i < 128; ++i)
        bytes[i] = static_cast<uint8_t>(image[i / 2] >> (8 * (i % 2)));
    ASSERT_EQ(ftdi_eeprom_write_conn(id, bytes.data(), 128), 0);
    std::vector<uint16_t> stored(64);
    fake_ftd2xx_get_eeprom("FTEE0002", stored.data());
    EXPECT_EQ(stored, image);
    std::vector<uint8_t> back(128);
    EXPECT_EQ(ftdi_eeprom_read_conn(id, back.data(), 128), 0);
    EXPECT_EQ(back, bytes);

    // A short write erases the rest.
    ASSERT_EQ(ftdi_eeprom_write_conn(id, bytes.data(), 4), 0);
    fake_ftd2xx_get_eeprom("FTEE0002", stored.data());
    EXPECT_EQ(stored[1], image[1]);
    EXPECT_EQ(stored[2], 0xFFFF);
    comm_close(id);
}

TEST_F(Ftdi, EepromRefusesIdsThatAreNotOpenFtdiConnections)
{
    uint8_t buffer[128];
    // Id 0 and an id that was never opened are refused for both read and write.
    EXPECT_EQ(ftdi_eeprom_read_conn(0, buffer, 128), -1);
    EXPECT_EQ(ftdi_eeprom_read_conn(12345, buffer, 128), -1);
    EXPECT_EQ(ftdi_eeprom_write_conn(12345, buffer, 128), -1);
    fake_ftd2xx_add("FTEE0003", "Sondrex KV-18", 0x1781, 0x0c44);
    CommEvents events;
    int id = open("USBF/FTEE0003", events);
    ASSERT_TRUE(events.wait_for(COMM_EVENT_CONNECTED));
    // A null buffer is refused even on a live connection.
    EXPECT_EQ(ftdi_eeprom_read_conn(id, nullptr, 128), -1);
    comm_close(id);
    // Once closed, the same id is refused.
    EXPECT_EQ(ftdi_eeprom_read_conn(id, buffer, 128), -1);
}

} // namespace
