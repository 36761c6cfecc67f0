#pragma once
// Making a virtual chip by model or by its name as printed on the package ("ATmega8").

#include "bench/ChipBase.h"

#include <memory>
#include <optional>
#include <string_view>

namespace varnex::bench
{

std::unique_ptr<ChipBase> MakeChip(ChipModel model);

// "AT89S51" ... "ATtiny26"; letter case is not significant. nullopt for any other text.
std::optional<ChipModel> ChipModelFromName(std::string_view name);
const char* ChipModelName(ChipModel model);

} // namespace varnex::bench
