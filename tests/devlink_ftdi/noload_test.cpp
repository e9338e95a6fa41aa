// Without a loadable driver library every FTDI entry fails cleanly; once the
// path setting names a loadable library the next call succeeds.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <vector>

#include "support/comm_events.h"
#include "devlink/comm.h"
#include "devlink/settings.h"
#include "devlink/transport/ftdi.h"
#include "fake_ftd2xx.h"

TEST(FtdiWithoutDriver, EveryEntryFailsAndNothingCrashes)
{
    ASSERT_EQ(comm_init(), 0);
    std::vector<const char*> paths = {"/nonexistent/libftd2xx.so", "libc.so.6"};
    // The default name too, unless this machine has the vendor's driver.
    if (void* driver = dlopen(SETTINGS_DEFAULT_FTDI_LIBRARY, RTLD_LAZY))
        dlclose(driver);
    else
        paths.push_back(SETTINGS_DEFAULT_FTDI_LIBRARY);
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        ASSERT_EQ(settings_set_ftdi_library(path), 0);
        int count = 7;
        char strings[4][128];
        EXPECT_EQ(ftdi_list(nullptr, &strings[0][0], 4, &count, "", "", 0x1781, 0x0c44), -1);
        EXPECT_EQ(count, 0);
        uint8_t buffer[128];
        EXPECT_EQ(ftdi_eeprom_read_conn(1, buffer, 128), -1);
        EXPECT_EQ(ftdi_eeprom_write_conn(1, buffer, 128), -1);
        CommEvents events;
        int id = 0;
        ASSERT_EQ(comm_open(&id, "USBF/FT123456", CommEvents::callback, 8192, 200, &events), 0);
        EXPECT_TRUE(events.wait_for(COMM_EVENT_CONNECT_FAILED));
        EXPECT_EQ(events.count(COMM_EVENT_CONNECTED), 0);
    }

    fake_ftd2xx_reset();
    fake_ftd2xx_add("FT123456", "Sondrex KV-18", 0x1781, 0x0c44);
    ASSERT_EQ(settings_set_ftdi_library(FAKE_FTD2XX_PATH), 0);
    int count = 0;
    EXPECT_EQ(ftdi_list(nullptr, nullptr, 4, &count, "", "", 0x1781, 0x0c44), 0);
    EXPECT_EQ(count, 1);
    comm_shutdown();
    fake_ftd2xx_reset();
}
