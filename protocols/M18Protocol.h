#pragma once

// Protocol class of the M18 family (type id 4): commands only (the device
// sends no messages), and what the program knows of the family's models.

#include <QString>

#include "devlink/families/m18.h"
#include "device/Protocol.h"
#include "protocols/ProtocolPattern.h"

class M18Protocol : public Protocol
{
    Q_OBJECT

public:
    M18Protocol();
    ~M18Protocol() override;

    // The base bind and receiveData: the family has no messages.
    int type() const override { return DeviceType::M18; }

    // The model name of a model index; empty for an index without a model.
    static QString modelName(int index);
    // True when the model has every feature bit set in bits 0 to 7 of
    // features (higher bits are ignored; no bits: true for any index).
    static bool modelSupports(int model, uint features);

    // --- Commands: each waits for the reply, true when the device accepted it.
    bool exec8028() { return family::call<&m18_exec_8028>(handle_); }
    bool exec8031() { return family::call<&m18_exec_8031>(handle_); }
    bool query8010(int a1, int a2, int a3, void* reply) { return family::call<&m18_query_8010>(handle_, a1, a2, a3, reply); }
    bool query8012(int a1, int a2, int a3, void* reply) { return family::call<&m18_query_8012>(handle_, a1, a2, a3, reply); }
    bool query8015(int a1, int a2, void* reply) { return family::call<&m18_query_8015>(handle_, a1, a2, reply); }
    bool query8017(int a1, int32_t* first, int32_t* second) { return family::call<&m18_query_8017>(handle_, a1, first, second); }
    bool query8018(int a1, int a2, int a3, void* reply) { return family::call<&m18_query_8018>(handle_, a1, a2, a3, reply); }
    bool query8024(int a1, int a2, int a3, void* first, void* second)
    {
        return family::call<&m18_query_8024>(handle_, a1, a2, a3, first, second);
    }
    bool query8030(int a1, int a2, void* reply, int length) { return family::call<&m18_query_8030>(handle_, a1, a2, reply, length); }
    bool query8033(int a1, int a2, void* reply) { return family::call<&m18_query_8033>(handle_, a1, a2, reply); }
    bool read8004(void* buffer) { return family::call<&m18_read_8004>(handle_, buffer); }
    bool read8006(void* buffer) { return family::call<&m18_read_8006>(handle_, buffer); }
    bool read8009(int32_t* first, int32_t* second) { return family::call<&m18_read_8009>(handle_, first, second); }
    bool read8011(int32_t* first, int32_t* second) { return family::call<&m18_read_8011>(handle_, first, second); }
    bool read8014(int32_t* first, int32_t* second) { return family::call<&m18_read_8014>(handle_, first, second); }
    bool read8019(void* buffer) { return family::call<&m18_read_8019>(handle_, buffer); }
    bool read8022Short(void* buffer) { return family::call<&m18_read_8022_short>(handle_, buffer); }
    bool read8023(int32_t* first, int32_t* second) { return family::call<&m18_read_8023>(handle_, first, second); }
    bool read8027(void* buffer) { return family::call<&m18_read_8027>(handle_, buffer); }
    bool read8032(int32_t* first, int32_t* second) { return family::call<&m18_read_8032>(handle_, first, second); }
    bool write8005(const void* record) { return family::call<&m18_write_8005>(handle_, record); }
    bool write8013(int value) { return family::call<&m18_write_8013>(handle_, value); }
    bool write8020(const void* record) { return family::call<&m18_write_8020>(handle_, record); }
    bool write8025(int value) { return family::call<&m18_write_8025>(handle_, value); }
    // Nothing is sent without a destination for the data.
    bool read8022Long(int* count, void* data, int length)
    {
        return data && family::call<&m18_read_8022_long>(handle_, count, data, length);
    }
    // The 8-bit value travels as a 32-bit word.
    bool write8026(quint8 value) { return family::call<&m18_write_8026>(handle_, int(value)); }
    // More than 64 bytes of data are refused without sending.
    bool write8029(int value, int length, const char* data)
    {
        return family::call<&m18_write_8029>(handle_, value, length, data);
    }
};
