// Log channels: silent until registered, files with time stamps, shared
// files, the hook, and error reports.
#include "devlink/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each call to hook appends "channel:text", with "(none)" for a null channel. SetUp clears it, so
// every test compares against only its own calls.
std::vector<std::string> g_hooked;
// This is what hook returns. HookTakingTheTextSuppressesConsoleButNotFile expects a return of 1 to
// keep the text off stdout while the file still gets it.
int g_hook_result = 0;

// The middle int argument is ignored; only the channel and the text are recorded.
int hook(const char* channel, int, const char* text)
{
    g_hooked.push_back(std::string(channel ? channel : "(none)") + ":" + text);
    return g_hook_result;
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Called in both SetUp and TearDown. NothingIsPrintedOnAChannelNobodyRegistered counts on
        // COMM being unknown and no error file being set, even when earlier tests registered
        // channels and hooks.
        log_reset();
        g_hooked.clear();
        g_hook_result = 0;
        // The process id and the test name make the directory unique, so concurrent runs or other
        // tests never write to the same log file.
        dir = fs::temp_directory_path() /
              ("sondrex_log_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        log_reset();
        fs::remove_all(dir);
    }
    static std::string read(const fs::path& p)
    {
        // If the file cannot be opened, the streambuf insertion copies nothing and read returns
        // "". UnopenableFileIsReportedAndNotRegistered relies on that for a file that was never
        // created.
        std::ifstream in(p);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path dir;
};

TEST_F(LogTest, NothingIsPrintedOnAChannelNobodyRegistered)
{
    log_set_hook(hook);
    testing::internal::CaptureStdout();
    // COMM was never registered, so neither stdout nor the hook sees this line. The null channel
    // is printed and hooked.
    log_print("COMM", "dropped %d\n", 1);
    log_print(nullptr, "plain %d\n", 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "plain 2\n");
    EXPECT_EQ(g_hooked, std::vector<std::string>{"(none):plain 2\n"});
}

TEST_F(LogTest, DisabledChannelWithFileWritesOnlyTheStampedFile)
{
    const fs::path file = dir / "comm.log";
    // With this set of flags the channel writes only its file: the stdout capture below stays
    // empty.
    ASSERT_EQ(log_add_channel("COMM", 1, 0, 0, file.c_str()), 0);
    testing::internal::CaptureStdout();
    log_print("COMM", "line %s\n", "one");
    log_print_raw("COMM", "raw\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // log_print puts a "dd/dd/dddd dd:dd:dd " stamp before the text. log_print_raw adds nothing,
    // so "raw" follows directly on the next line.
    std::regex stamped(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d line one\nraw\n)");
    EXPECT_TRUE(std::regex_match(read(file), stamped)) << read(file);
}

TEST_F(LogTest, ChannelsWithOnePathShareOneFileClosedOnce)
{
    const fs::path file = dir / "shared.log";
    ASSERT_EQ(log_add_channel("NET", 1, 0, 1, file.c_str()), 0);
    ASSERT_EQ(log_add_channel("BT", 1, 0, 1, file.c_str()), 0);
    log_print_raw("NET", "net\n");
    log_print_raw("BT", "bt\n");
    // After the close, the NET line below must not reach the file, which is why "after close" is
    // absent from the expected text.
    log_close_all(); // a double close would abort here
    log_print_raw("NET", "after close\n");
    EXPECT_EQ(read(file), "\nnet\nbt\n") << "append mode starts with a fresh line";
}

TEST_F(LogTest, HookTakingTheTextSuppressesConsoleButNotFile)
{
    const fs::path file = dir / "hooked.log";
    ASSERT_EQ(log_add_channel("SERIAL", 1, 1, 0, file.c_str()), 0);
    log_set_hook(hook);
    g_hook_result = 1;
    testing::internal::CaptureStdout();
    log_print_raw("SERIAL", "taken\n");
    // Only this second line has a hook return of 0, so only "shown" reaches stdout. The hook still
    // records both lines.
    g_hook_result = 0;
    log_print_raw("SERIAL", "shown\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown\n");
    EXPECT_EQ(g_hooked, (std::vector<std::string>{"SERIAL:taken\n", "SERIAL:shown\n"}));
    // The file receives both lines whatever the hook returned.
    EXPECT_EQ(read(file), "taken\nshown\n");
}

TEST_F(LogTest, ErrorReportsAreSilentUntilConsoleOrFileIsSet)
{
    log_set_hook(hook);
    testing::internal::CaptureStderr();
    // With no error file set, the report reaches neither stderr nor the hook, but it is still
    // counted.
    log_error("silent %d\n", 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(g_hooked.empty());
    EXPECT_EQ(log_error_count(), 1);

    const fs::path file = dir / "errors.log";
    // Once set, the error output goes to stderr, to the hook under channel "ERROR", and to the
    // file. The file stamp is followed by ':' rather than the space that channel files use.
    ASSERT_EQ(log_set_error_file(1, 1, 0, file.c_str()), 0);
    testing::internal::CaptureStderr();
    log_error("loud %d\n", 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "loud 2\n");
    EXPECT_EQ(g_hooked, std::vector<std::string>{"ERROR:loud 2\n"});
    std::regex stamped(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d:loud 2\n)");
    EXPECT_TRUE(std::regex_match(read(file), stamped)) << read(file);
}

TEST_F(LogTest, UnopenableFileIsReportedAndNotRegistered)
{
    const fs::path errors = dir / "errors.log";
    // The error file is set up first, so that the failed open below has somewhere to be reported.
    ASSERT_EQ(log_set_error_file(1, 0, 0, errors.c_str()), 0);
    const fs::path bad = dir / "missing" / "x.log";
    // The "missing" directory is never created, so the open fails. The call returns -1 and leaves
    // no channel behind, so enabling FTDI then also fails.
    EXPECT_EQ(log_add_channel("FTDI", 1, 1, 0, bad.c_str()), -1);
    EXPECT_NE(read(errors).find("Error opening logfile '" + bad.string() + "': "), std::string::npos);
    EXPECT_EQ(log_set_channel_enabled("FTDI", 1), -1);
}

TEST_F(LogTest, TableHoldsTwentyFiveChannels)
{
    for (int i = 0; i < LOG_MAX_CHANNELS; ++i)
        ASSERT_EQ(log_add_channel(("CH" + std::to_string(i)).c_str(), 0, 0, 0, ""), 0);
    // One registration beyond LOG_MAX_CHANNELS is refused with -1.
    EXPECT_EQ(log_add_channel("ONE_TOO_MANY", 0, 1, 0, ""), -1);
    EXPECT_EQ(log_set_channel_enabled("CH3", 1), 0);
    testing::internal::CaptureStdout();
    log_print_raw("CH3", "on\n");
    // Only CH3 was enabled; CH4 keeps the 0 it was registered with, so only "on" reaches stdout.
    log_print_raw("CH4", "off\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "on\n");
}

TEST_F(LogTest, ReopenKeepsWritingToTheSamePath)
{
    const fs::path file = dir / "rotate.log";
    ASSERT_EQ(log_add_channel("USBUNIV", 1, 0, 0, file.c_str()), 0);
    log_print_raw("USBUNIV", "before\n");
    // The rename moves the file that is already open, so "before" stays in rotate.log.1.
    // log_reopen then opens the path again, creating a new rotate.log that receives "after".
    fs::rename(file, dir / "rotate.log.1");
    EXPECT_EQ(log_reopen(), 0);
    log_print_raw("USBUNIV", "after\n");
    EXPECT_EQ(read(file), "after\n");
    EXPECT_EQ(read(dir / "rotate.log.1"), "before\n");
}

} // namespace
