/*
 * Keeps the M18 family's model table, indexed by model number, and answers name and feature
 * lookups through one bounds-checked accessor. An index outside the table gets the same answer as
 * an empty row: an empty name and no feature bits.
 */
#include "protocols/M18Protocol.h"

#include <iterator>

namespace detail {

// The family's models by index, with the feature bits (0 to 7) each has.
struct M18Model {
    const char* name;
    quint8 features;
};

const M18Model kM18Models[] = {
    {"NX-510", 0x00}, // 0
    {"NX-514", 0x9B}, // 1
    {"NX-520", 0x9E}, // 2
    {"NX-524", 0xBB}, // 3
    {"NX-512", 0x0A}, // 4
    {"", 0x00},       // 5: no model
    {"PL-41", 0x9E},  // 6
    {"PL-47", 0xCA},  // 7
    {"PL-33", 0x00},  // 8
    {"PL-35", 0x0A},  // 9
    {"KV-14", 0x9B},  // 10
    {"KV-16", 0x9B},  // 11
    {"", 0x00},       // 12 to 15: no model
    {"", 0x00},
    {"", 0x00},
    {"", 0x00},
    {"PL-37", 0x00},  // 16
};

const M18Model* m18Model(int index)
{
    // The unsigned size is cast to int so the comparison stays signed and a negative index is
    // refused here.
    if (index < 0 || index >= int(std::size(kM18Models)))
        return nullptr;
    return &kM18Models[index];
}

} // namespace detail

M18Protocol::M18Protocol() = default;

M18Protocol::~M18Protocol() = default;

QString M18Protocol::modelName(int index)
{
    const detail::M18Model* model = detail::m18Model(index);
    return model ? QString::fromLatin1(model->name) : QString();
}

bool M18Protocol::modelSupports(int model, uint features)
{
    const detail::M18Model* row = detail::m18Model(model);
    const uint has = row ? row->features : 0;
    // Only requested bits that the model lacks fail the test. For example, model 4 (0x0A) asked
    // for 0x0A gives 0x0A & ~0x0A = 0, so true. Model 8 (0x00) asked for 0x02 gives false. A
    // request of 0x100 is masked to 0 and gives true.
    return (features & 0xFFu & ~has) == 0;
}
