// Control side of the fake D2XX driver library that the FTDI tests load in
// place of the vendor's. Each adapter's data stream is one end of a socket
// pair; the other end is handed to a fake instrument.
#pragma once

#include <stdint.h>

extern "C" {

struct FakeFtdiLine {
    int open;             // 1 while a handle is open
    int opens;            // successful FT_OpenEx calls
    int purges;           // FT_Purge calls
    int baud_calls;       // FT_SetBaudRate calls
    unsigned long baud;
    int chars_calls;      // FT_SetDataCharacteristics calls
    int bits, stop, parity;
    int flow_calls;       // FT_SetFlowControl calls
    int flow;
    unsigned long write_timeout;
};

void fake_ftd2xx_reset(void);
// Adds an attached adapter; its EEPROM starts erased (all 0xFFFF).
void fake_ftd2xx_add(const char* serial, const char* description, unsigned vendor,
                     unsigned product);
// Unplugs it: open handles fail from now on and it leaves the device list.
void fake_ftd2xx_unplug(const char* serial);
// The instrument's end of the adapter's data stream (a new descriptor the
// caller owns), or -1.
int fake_ftd2xx_instrument_fd(const char* serial);
// While stalled, FT_Write times out as the driver does: FT_OK with nothing written.
void fake_ftd2xx_stall(const char* serial, int stalled);
int fake_ftd2xx_line(const char* serial, FakeFtdiLine* out);
void fake_ftd2xx_set_eeprom(const char* serial, const uint16_t* words);
void fake_ftd2xx_get_eeprom(const char* serial, uint16_t* words);
}
