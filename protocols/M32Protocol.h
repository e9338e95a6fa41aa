#pragma once

// Protocol class of the M32 family (type id 13): commands only (the device
// sends no messages); its logs and tables are device files.

#include <QString>

#include "devlink/devfile.h"
#include "devlink/families/m17.h"
#include "devlink/families/m32.h"
#include "device/Protocol.h"
#include "protocols/ProtocolPattern.h"

class M32Protocol : public Protocol
{
    Q_OBJECT

public:
    M32Protocol();
    ~M32Protocol() override;

    // The base bind and receiveData (false for any payload): the family has
    // no messages.
    int type() const override { return DeviceType::M32; }

    // --- Commands: each waits for the reply, true when the device accepted it.
    bool exec8535() { return family::call<&m32_exec_8535>(handle_); }
    bool read8008(uint32_t* value) { return family::call<&m17_read_8008>(handle_, value); }
    bool read8520(void* buffer, uint32_t* status) { return family::call<&m32_read_8520>(handle_, buffer, status); }
    bool read8540(void* buffer) { return family::call<&m32_read_8540>(handle_, buffer); }
    bool readParams(void* buffer) { return family::call<&m32_read_params>(handle_, buffer); }
    bool readStatus(void* buffer) { return family::call<&m32_read_status>(handle_, buffer); }
    bool write8105(uint32_t value) { return family::call<&m17_write_8105>(handle_, value); }
    bool write8301(const void* record, uint32_t* status) { return family::call<&m32_write_8301>(handle_, record, status); }
    bool write8521(const void* record, uint32_t* status) { return family::call<&m32_write_8521>(handle_, record, status); }
    bool writeParams(const void* record) { return family::call<&m32_write_params>(handle_, record); }
    bool write8206(int value);
    bool write8545(int value);

    // --- Device files (the transfers always wait for each step).
    bool readConcLut(void* buffer, int selector) { return family::call<&m32_read_conc_lut>(handle_, buffer, selector); }
    bool writeConcLut(const void* data, int selector) { return family::call<&m32_write_conc_lut>(handle_, data, selector); }
    bool readHeadParams(void* buffer, int selector) { return family::call<&m32_read_head_params>(handle_, buffer, selector); }
    bool writeHeadParams(const void* data, int selector) { return family::call<&m32_write_head_params>(handle_, data, selector); }
    bool readIpWindows(void* buffer, int length, int selector)
    {
        return family::callAsIs<&m32_read_ip_windows>(handle_, buffer, length, selector);
    }
    bool writeIpWindows(const void* data, int length, int selector)
    {
        return family::callAsIs<&m32_write_ip_windows>(handle_, data, length, selector);
    }
    bool readFileSize(const char* path, int* size) { return family::call<&m32_read_file_size>(handle_, path, size); }
    bool fileSize(const char* path, int* size) { return family::call<&devfile_read_size>(handle_, path, size); }
    bool readSdRawSize(int* size) { return family::call<&m32_read_sd_raw_size>(handle_, size); }
    // count blocks of 512 bytes from block start of the raw log.
    bool readSdRaw(int start, int count, char* data, int* received)
    {
        return family::callAsIs<&m32_read_sd_raw>(handle_, data, received, start, count);
    }
    bool readFile(const char* path, char* data, int capacity, int selector1, int selector2,
                  int* received);
    // The device log, cut at 120000 bytes.
    bool readLogInfo(char* data);
    // The second selector is the data length. A path longer than the
    // transfer's 21-byte name field is refused (false, nothing sent) rather
    // than written under a cut name.
    bool writeFile(const QString& path, int selector, const void* data, int length);
};
