#pragma once
// The configuration fuses dialog as data: where each of its 28 boxes sits, what it is called,
// which bit of which byte it stands for, and how each fuse device labels it. The window walks
// these tables; the conversions between check marks and the four bytes live here as well, so
// they can be checked without a display.

#include "devices/FuseLayout.h"

#include <array>
#include <cstdint>

namespace varnex::fuses
{

// The four columns, left to right as the dialog shows them.
enum class FuseColumn : uint8_t { BootLock, Ext, High, Low };

struct FuseColumnSpec {
    FuseColumn column;
    const char* prefix;   // box names are prefix + bit: "chkLF" + 3 = "chkLF3"
    const char* heading1; // upper heading line, at y kHeadingTopY
    const char* heading2; // lower heading line, at y kHeadingBottomY
    int x;                // left edge of the headings and the boxes, pixels
    int boxWidth;         // pixels
    uint8_t topBit;       // bit shown in the first row (y kFirstBoxY)
    uint8_t bottomBit;    // bit shown in the last row of the column
};

constexpr int kConfigBitsClientWidth = 400; // pixels
constexpr int kConfigBitsClientHeight = 265;
constexpr int kHeadingTopY = 15;
constexpr int kHeadingBottomY = 31;
constexpr int kHeadingHeight = 16;
constexpr int kFirstBoxY = 55;
constexpr int kBoxPitch = 24; // one row of boxes, pixels
constexpr int kBoxHeight = 17;
constexpr int kBoxFontPixels = 11;
constexpr const char* kUnusedFuseCaption = " -";

constexpr std::array<FuseColumnSpec, 4> kFuseColumns{{
    {FuseColumn::BootLock, "chkBL", "BOOT", "LOCK", 8, 65, 5, 2},
    {FuseColumn::Ext, "chkEF", "FUSE", "EXT", 94, 89, 7, 0},
    {FuseColumn::High, "chkHF", "FUSE", "HIGH", 197, 89, 7, 0},
    {FuseColumn::Low, "chkLF", "FUSE", "LOW", 296, 89, 7, 0},
}};

// One check box of the dialog. Boxes are numbered column by column, left to right, and top
// to bottom within a column (bit 7 first): 0..3 chkBL5..chkBL2, 4..11 chkEF7..chkEF0,
// 12..19 chkHF7..chkHF0, 20..27 chkLF7..chkLF0.
struct FuseBox {
    FuseColumn column;
    uint8_t bit;
    std::array<char, 8> name;  // zero-terminated object name, "chkHF5"
    int x, y, width, height;   // pixels, client coordinates
    const char* designCaption; // " BLB12" for the boot-lock boxes, " -" for the fuse boxes
};

constexpr int kFuseBoxCount = 28;

namespace detail
{
constexpr const char* bootLockCaption(uint8_t bit)
{
    switch (bit) {
    case 2:
        return " BLB01";
    case 3:
        return " BLB02";
    case 4:
        return " BLB11";
    default:
        return " BLB12";
    }
}
} // namespace detail

// Box `index` (0..27) derived from the column table.
constexpr FuseBox fuseBox(int index)
{
    int first = 0;
    for (const FuseColumnSpec& col : kFuseColumns) {
        const int rows = col.topBit - col.bottomBit + 1;
        if (index < first + rows) {
            const int row = index - first;
            FuseBox box{
                col.column, uint8_t(col.topBit - row), {}, col.x, kFirstBoxY + kBoxPitch * row, col.boxWidth,
                kBoxHeight, kUnusedFuseCaption};
            int k = 0;
            for (const char* p = col.prefix; *p != 0; ++p)
                box.name[k++] = *p;
            box.name[k++] = char('0' + box.bit);
            box.name[k] = 0;
            if (col.column == FuseColumn::BootLock)
                box.designCaption = detail::bootLockCaption(box.bit);
            return box;
        }
        first += rows;
    }
    return FuseBox{};
}

// Index of the box standing for `bit` of `column`, or -1 when the column has no such box.
constexpr int fuseBoxIndex(FuseColumn column, uint8_t bit)
{
    int first = 0;
    for (const FuseColumnSpec& col : kFuseColumns) {
        if (col.column == column)
            return (bit <= col.topBit && bit >= col.bottomBit) ? first + (col.topBit - bit) : -1;
        first += col.topBit - col.bottomBit + 1;
    }
    return -1;
}

// Check marks of the 28 boxes in box order; true = checked = bit programmed (0).
using FuseChecks = std::array<bool, kFuseBoxCount>;

// Marks from FuseLowByte, FuseHighByte, FuseExtByte and bits 2..5 of LockByte.
FuseChecks ChecksFromFuseBytes();

// Rebuilds FuseLowByte, FuseHighByte, FuseExtByte and LockByte from the marks, every box
// counted whether it is enabled or not; bits 0 and 1 of LockByte follow LockBitSelection,
// bits 6 and 7 become 1.
void FuseBytesFromChecks(const FuseChecks& checks);

// How one device labels the boxes: each device's layout is part of its catalogue row.
using devices::FuseBitLabel;
using devices::FuseLayout;
using devices::kLayout4433;
using devices::kLayoutMega8;
using devices::kLayoutTiny26;
using devices::kNone;

// What a layout gives one box: its caption (nullptr = the boot-lock boxes keep their design
// caption) and whether the user may change it.
struct FuseBoxLabel {
    const char* caption;
    bool enabled;
};
FuseBoxLabel labelForBox(const FuseLayout& layout, int index);

} // namespace varnex::fuses
