#pragma once
// A virtual chip's memories as Intel HEX in the buffer layout: program memory from address 0,
// EEPROM right after it (from the program memory's size), 16 data bytes a line. The bench
// keeps its own small reader and writer so that a fault in the program's loader cannot hide
// itself in the fixtures.

#include "bench/ChipBase.h"

#include <QString>

namespace varnex::bench
{

// Loads the file into the chip's memories; false with a reason in error.
bool LoadChipHex(ChipBase& chip, const QString& path, QString& error);
// Program memory and EEPROM as the text SaveChipHex writes (the runner's --chip-dump writes it
// through the program's atomic file writer).
QByteArray ChipHexText(const ChipBase& chip);
// Saves program memory and EEPROM; false with a reason in error.
bool SaveChipHex(const ChipBase& chip, const QString& path, QString& error);

} // namespace varnex::bench
