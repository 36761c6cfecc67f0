#include "app/CreditLines.h"

#include "core/Globals.h"

namespace varnex::app
{

namespace
{

// The lines are kept encoded so they do not show as plain text in the program file.
constexpr uint8_t kCreditLine1[] = {0xB8, 0xCB, 0xAF, 0xB0, 0xCA, 0x97, 0xD8, 0xE5, 0xDB,
                                    0x97, 0xB8, 0xCD, 0xC9, 0x97, 0xE7, 0xE9, 0xE6, 0xDE,
                                    0xE9, 0xD8, 0xE4, 0xE4, 0xDC, 0xE9, 0x00};
constexpr uint8_t kCreditLine2[] = {0xC9, 0xDC, 0xE3, 0xDC, 0xD8, 0xEA, 0xDC, 0x97, 0xAA, 0xA5, 0xA7, 0x97,
                                    0x9F, 0xC3, 0xC7, 0xCB, 0x97, 0xDA, 0xD8, 0xD9, 0xE3, 0xDC, 0xA0, 0x00};
constexpr uint8_t kCreditLine3[] = {0xC7, 0xE9, 0xE6, 0xDE, 0xE9, 0xD8, 0xE4, 0x97, 0xEE, 0xE0,
                                    0xEB, 0xDF, 0x97, 0xDA, 0xD8, 0xE9, 0xDC, 0x98, 0x00};

constexpr int kDecodeCells = 256; // longest stored line 255 bytes plus its terminator

} // namespace

const uint8_t* StoredCreditLine(uint16_t n)
{
    switch (n) {
    case 1:
        return kCreditLine1;
    case 2:
        return kCreditLine2;
    case 3:
        return kCreditLine3;
    default:
        return nullptr;
    }
}

void DecodeStoredLine(const uint8_t* stored)
{
    char decoded[kDecodeCells] = {};
    int index = 0;
    // The last cell is kept for the terminator, so an overlong line is cut rather than
    // written past the buffer.
    while (stored != nullptr && stored[index] != 0 && index < kDecodeCells - 1) {
        decoded[index] = char(uint8_t(stored[index] - kCreditKey));
        ++index;
    }
    decoded[index] = 0;
    // A stored 119 decodes to 0 and ends the text there.
    core::StatusMessage = QString::fromLatin1(decoded);
}

void DecodeCreditLine(uint16_t n)
{
    const uint8_t* stored = StoredCreditLine(n);
    if (stored == nullptr) {
        core::StatusMessage.clear();
        return;
    }
    DecodeStoredLine(stored);
}

} // namespace varnex::app
