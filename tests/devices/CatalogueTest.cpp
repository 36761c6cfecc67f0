// The device catalogue, row by row: every fact a procedure or a window reads agrees with the
// others in its row, so a new or edited row that would send a loop past the buffer, report
// progress off the cell grid or enable Config Bits without a layout fails here, not on a chip.

#include "devices/Catalogue.h"
#include "core/Globals.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace varnex;
using namespace varnex::devices;

namespace
{

const CommandTable* familyCommands(Family f)
{
    switch (f) {
    case Family::At89S51:
        return &kAt89S51Commands;
    case Family::At89S53:
        return &kAt89S53Commands;
    case Family::Avr:
        break;
    }
    return &kAvrCommands;
}

TEST(Catalogue, EveryRowIsConsistentInItself)
{
    for (const DeviceInfo& d : kDevices) {
        SCOPED_TRACE(d.name);
        EXPECT_EQ(std::string(d.listText), "   " + std::string(d.name));

        // Memories: the buffer layout is program memory, then EEPROM.
        EXPECT_GT(d.programCells, 0);
        EXPECT_EQ(d.size, d.programCells + d.eepromCells);
        EXPECT_EQ(d.eepromBase, d.eepromCells ? d.programCells : 0);
        EXPECT_LE(d.size, core::kBufferCells);
        if (d.family == Family::Avr) {
            EXPECT_EQ(d.programCells % 2, 0) << "AVR program memory is words";
        }
        if (d.pageWords != 0) {
            EXPECT_EQ(d.family, Family::Avr);
            const unsigned pageCells = 2u * d.pageWords;
            EXPECT_EQ(d.programCells % pageCells, 0u) << "whole pages";
            const unsigned pages = d.programCells / pageCells;
            EXPECT_EQ(pages & (pages - 1), 0u) << "page count " << pages << " a power of two";
        }

        // Progress: intervals on the loops' cell grid, none for a memory that is not there.
        ASSERT_GT(d.programProgress, 0);
        EXPECT_EQ(d.programCells % d.programProgress, 0);
        if (d.eepromCells) {
            ASSERT_GT(d.eepromProgress, 0);
            EXPECT_EQ(d.eepromCells % d.eepromProgress, 0);
        } else {
            EXPECT_EQ(d.eepromProgress, 0);
        }

        // Waits: every write waits; an EEPROM wait exactly where there is EEPROM.
        EXPECT_GT(d.eraseWaits, 0);
        EXPECT_GT(d.programWait, 0);
        EXPECT_GT(d.lockWait, 0);
        EXPECT_EQ(d.eepromWait != 0, d.eepromCells != 0);

        // Encodings and texts of the row's family; its procedures.
        EXPECT_EQ(d.commands, familyCommands(d.family));
        ASSERT_NE(d.verifyLabels, nullptr);
        ASSERT_NE(d.procedures, nullptr);
        for (auto slot : {&ProcedureSet::read, &ProcedureSet::verify, &ProcedureSet::write,
                          &ProcedureSet::signature, &ProcedureSet::lock})
            EXPECT_NE(d.procedures->*slot, nullptr);

        // Lock boxes and fuses: a layout exactly where Config Bits is enabled, and the fuse
        // writes that the dialog's bytes feed only there.
        EXPECT_EQ(d.configBits, d.fuseLayout != nullptr);
        const bool writesFuseBytes = d.fuseWrite == FuseWrite::LowFive || d.fuseWrite == FuseWrite::LowHigh;
        EXPECT_EQ(d.configBits, writesFuseBytes);
        // A live third box stands for a bit the lock procedure sends: LB3 or FSTRT.
        EXPECT_EQ(d.lb3Enabled, d.lockCodes[2] != 0 || d.fuseWrite == FuseWrite::Fstrt);
        EXPECT_EQ(std::string(d.lb3Caption), d.fuseWrite == FuseWrite::Fstrt ? " FSTRT" : " Lock Bit-3");
        for (int8_t bit : d.lockResultBits)
            EXPECT_TRUE(bit >= -1 && bit <= 7);

        // Signature: the AVR extras only on the AVR; the calibration bytes only where byte 2
        // of the reads is set (the ATmega8 and ATtiny26 need 00 there).
        if (d.family != Family::Avr) {
            EXPECT_EQ(d.signatureReads, 0);
        }
        if (d.signatureReads & kReadCalibration) {
            EXPECT_TRUE(d.readsSetByte2);
        }
        EXPECT_EQ(d.signatureInIsp, d.family != Family::At89S53);
    }
}

TEST(Catalogue, RowsStandAtTheirDeviceIndexAndShareProceduresOnlyAsNamed)
{
    const struct {
        DeviceIndex index;
        const char* name;
        const ProcedureSet* procedures;
    } rows[] = {
        {kAt89S51, "AT89S51", &kProcedures89S51},    {kAt89S52, "AT89S52", &kProcedures89S51},
        {kAt89S53, "AT89S53", &kProcedures89S53},    {kAt89S8252, "AT89S8252", &kProcedures89S8252},
        {kAt90S1200, "AT90S1200", &kProcedures1200}, {kAt90S2313, "AT90S2313", &kProcedures2313},
        {kAt90S4433, "AT90S4433", &kProcedures4433}, {kAt90S8515, "AT90S8515", &kProcedures8515},
        {kAt90S8535, "AT90S8535", &kProcedures8535}, {kAtMega8, "ATmega8", &kProceduresMega8},
        {kAtTiny26, "ATtiny26", &kProceduresTiny26},
    };
    ASSERT_EQ(std::size(rows), kDeviceCount);
    std::set<std::string> names;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(std::string(kDevices[row.index].name), row.name);
        EXPECT_EQ(kDevices[row.index].procedures, row.procedures);
        names.insert(kDevices[row.index].name);
    }
    EXPECT_EQ(names.size(), kDeviceCount);
    // The shared procedures: AT89S53/8252 lock and signature, AT90S8515/8535 read, verify, write.
    EXPECT_EQ(kProcedures89S53.lock, kProcedures89S8252.lock);
    EXPECT_EQ(kProcedures89S53.signature, kProcedures89S8252.signature);
    EXPECT_NE(kProcedures89S53.read, kProcedures89S8252.read);
    EXPECT_EQ(kProcedures8515.read, kProcedures8535.read);
    EXPECT_EQ(kProcedures8515.write, kProcedures8535.write);
    EXPECT_EQ(kProcedures8515.verify, kProcedures8535.verify);
    EXPECT_NE(kProcedures8515.lock, kProcedures8535.lock);
}

} // namespace
