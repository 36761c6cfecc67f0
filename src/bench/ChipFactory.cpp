/*
 * Maps each chip model to the virtual chip class that emulates it, and converts between models and
 * their package names. Both name lookups use one table indexed by the model's numeric value, so
 * they depend on that table's order.
 */
#include "bench/ChipFactory.h"

#include "bench/At89Chip.h"
#include "bench/AvrChip.h"

#include <cctype>

namespace varnex::bench
{

namespace
{

// The order must follow ChipModel's enumerators, because both lookups convert directly between a
// table index and a model.
constexpr const char* kNames[kChipModelCount] = {
    "AT89S51",   "AT89S52",   "AT89S53",   "AT89S8252", "AT90S1200", "AT90S2313",
    "AT90S4433", "AT90S8515", "AT90S8535", "ATmega8",   "ATtiny26",
};

// Compares without regard to letter case and needs both strings to end together. "ATmega" against
// "ATmega8" fails because b has not ended, and "ATmega88" fails because a has not.
bool sameName(std::string_view a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return i == a.size() && b[i] == '\0';
}

} // namespace

std::unique_ptr<ChipBase> MakeChip(ChipModel model)
{
    switch (model) {
    case ChipModel::AT89S51:
    case ChipModel::AT89S52:
        return std::make_unique<At89Chip>(model);
    case ChipModel::AT89S53:
    case ChipModel::AT89S8252:
        return std::make_unique<At89x3Chip>(model);
    case ChipModel::AT90S1200:
    case ChipModel::AT90S2313:
    case ChipModel::AT90S4433:
    case ChipModel::AT90S8515:
    case ChipModel::AT90S8535:
    case ChipModel::ATmega8:
    case ChipModel::ATtiny26:
        return std::make_unique<AvrChip>(model);
    }
    return nullptr;
}

std::optional<ChipModel> ChipModelFromName(std::string_view name)
{
    for (int i = 0; i < kChipModelCount; ++i) {
        if (sameName(name, kNames[i])) {
            return static_cast<ChipModel>(i);
        }
    }
    return std::nullopt;
}

const char* ChipModelName(ChipModel model)
{
    return kNames[static_cast<int>(model)];
}

} // namespace varnex::bench
