/*
 * These tests check the program's shared globals: how they reset, the device catalogue sizes, the
 * buffer checksum, integer parsing and hex formatting. The fixture calls ResetSharedState before
 * each test, because every test writes the same globals and would otherwise see values left by the
 * one before.
 */
#include "buffer/Checksum.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "core/HexText.h"
#include "devices/Catalogue.h"

#include <gtest/gtest.h>

using namespace varnex;
using namespace varnex::core;

namespace
{

class StateTest : public ::testing::Test
{
  protected:
    void SetUp() override { ResetSharedState(); }
};

TEST_F(StateTest, ResetGivesTheStartValues)
{
    DataBuffer[17] = 0;
    DeviceType = 9;
    FuseLowByte = 0x12;
    HexFilePath = "x";
    ResetSharedState();
    // The reset fills every cell of DataBuffer with 0xFF, up to the last of kBufferCells.
    EXPECT_EQ(DataBuffer[17], 0xFF);
    EXPECT_EQ(DataBuffer[kBufferCells - 1], 0xFF);
    EXPECT_EQ(DeviceType, 0);
    EXPECT_EQ(FuseLowByte, 0xFF);
    EXPECT_EQ(FuseHighByte, 0xFF);
    EXPECT_EQ(FuseExtByte, 0xFF);
    EXPECT_EQ(LockByte, 0xFF);
    EXPECT_TRUE(HexFilePath.isEmpty());
    EXPECT_EQ(kBufferCells, 34816u);
}

struct CatalogueRow {
    uint16_t type;
    const char* text;
    uint16_t size;
    uint16_t eepromBase;
};

TEST_F(StateTest, CatalogueSizesAndLayout)
{
    const CatalogueRow rows[] = {
        {0, "   AT89S51", 4096, 0},       {1, "   AT89S52", 8192, 0},      {2, "   AT89S53", 12288, 0},
        {3, "   AT89S8252", 10240, 8192}, {4, "   AT90S1200", 1088, 1024}, {5, "   AT90S2313", 2176, 2048},
        {6, "   AT90S4433", 4352, 4096},  {7, "   AT90S8515", 8704, 8192}, {8, "   AT90S8535", 8704, 8192},
        {9, "   ATmega8", 8704, 8192},    {10, "   ATtiny26", 2176, 2048},
    };
    // SetDeviceSize reads the global DeviceType, so it must be set first. Each catalogue entry
    // must split its size exactly into program and EEPROM cells and be a multiple of 16.
    for (const auto& r : rows) {
        DeviceType = r.type;
        devices::SetDeviceSize();
        EXPECT_EQ(DeviceSize, r.size) << r.text;
        const auto& d = devices::kDevices[r.type];
        EXPECT_STREQ(d.listText, r.text);
        EXPECT_EQ(d.eepromBase, r.eepromBase) << r.text;
        EXPECT_EQ(d.programCells + d.eepromCells, d.size) << r.text;
        EXPECT_EQ(d.size % 16, 0) << r.text;
    }
}

TEST_F(StateTest, OutOfRangeDeviceTypeKeepsDeviceSize)
{
    DeviceType = 3;
    devices::SetDeviceSize();
    // Index 11 is past the eleven entries. DeviceSize keeps the 10240 set for type 3, and
    // SelectedDevice returns null.
    DeviceType = 11;
    devices::SetDeviceSize();
    EXPECT_EQ(DeviceSize, 10240);
    EXPECT_EQ(devices::SelectedDevice(), nullptr);
}

TEST_F(StateTest, ChecksumFigures)
{
    struct Row {
        uint16_t type;
        const char* text;
    } rows[] = {{0, "  0FF000"}, {2, "  2FD000"}, {4, "  043BC0"}, {9, "  21DE00"}, {10, "  087780"}};
    // The checksum is the sum of the first DeviceSize cells. All at 0xFF, type 0 gives 4096 × 255
    // = 0xFF000, shown as two spaces and six zero-padded hex digits.
    for (const auto& r : rows) {
        DeviceType = r.type;
        devices::SetDeviceSize();
        EXPECT_EQ(buffer::ChecksumText(buffer::ComputeBufferChecksum(), 2), r.text);
    }
    DeviceType = 4;
    devices::SetDeviceSize();
    DataBuffer[0] = 0x00;
    // Type 4 has 1088 cells: 1088 × 255 = 277440. Zeroing cell 0 takes 255 away. The call also
    // stores the result in BufferChecksum.
    EXPECT_EQ(buffer::ComputeBufferChecksum(), 277440u - 255u);
    EXPECT_EQ(BufferChecksum, 277440u - 255u);
    // Cells past DeviceSize never count.
    DataBuffer[1088] = 0;
    EXPECT_EQ(buffer::ComputeBufferChecksum(), 277440u - 255u);
    // The second argument is the number of leading spaces.
    EXPECT_EQ(buffer::ChecksumText(0x2FD000, 1), " 2FD000");
}

TEST(StrToIntTest, AcceptsDecimalAndDollarHex)
{
    // Decimal and "$"-prefixed hex are both accepted, in either case, and a leading minus is
    // allowed. HexFieldToInt reads bare hex digits.
    EXPECT_EQ(StrToInt("888"), 888);
    EXPECT_EQ(StrToInt("$3BC"), 0x3BC);
    EXPECT_EQ(StrToInt("$ff"), 255);
    EXPECT_EQ(StrToInt("-1"), -1);
    EXPECT_EQ(HexFieldToInt("1a"), 0x1A);
}

TEST(StrToIntTest, RejectsWithTheFieldText)
{
    const struct {
        const char* in;
        const char* message;
    } rows[] = {
        {"", "'' is not a valid integer value"},
        {"12a", "'12a' is not a valid integer value"},
        {" 1", "' 1' is not a valid integer value"},
        {"$", "'$' is not a valid integer value"},
        {"99999999999", "'99999999999' is not a valid integer value"},
    };
    // Each failure must throw ConversionError quoting the input unchanged. This includes the empty
    // string, a leading space, a lone "$" and a value too large to fit.
    for (const auto& r : rows) {
        try {
            StrToInt(r.in);
            ADD_FAILURE() << "accepted " << r.in;
        } catch (const ConversionError& e) {
            EXPECT_EQ(e.text(), r.message);
        }
    }
    try {
        HexFieldToInt("G1");
        ADD_FAILURE();
    } catch (const ConversionError& e) {
        // The message shows "$G1", so the field is read with a "$" put in front.
        EXPECT_EQ(e.text(), "'$G1' is not a valid integer value");
    }
}

} // namespace

// Hexadecimal text: upper case, zero-padded to the given digits, never cut short.
TEST(HexText, PadsToTheDigitsAndKeepsEveryDigitTheValueNeeds)
{
    const struct {
        uint32_t value;
        int digits;
        const char* text;
    } cases[] = {
        {0x0, 2, "00"},        {0xAB, 2, "AB"},    {0x5, 2, "05"},          {0x1F, 4, "001F"},
        {0x12345, 4, "12345"}, {0x0, 6, "000000"}, {0x837800, 6, "837800"}, {0xFFFFFFFF, 2, "FFFFFFFF"},
    };
    // 0x12345 at four digits keeps all five, and 0xFFFFFFFF at two keeps all eight. AppendHex must
    // add the same text after whatever the byte array already holds.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(varnex::core::HexText(c.value, c.digits), QString::fromLatin1(c.text));
        QByteArray bytes("x");
        varnex::core::AppendHex(bytes, c.value, c.digits);
        EXPECT_EQ(bytes, QByteArray("x") + c.text);
    }
}
