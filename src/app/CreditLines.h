#pragma once
// The three credit lines of the About and splash windows, kept in the program encoded: each
// stored byte is the character code plus 119 (mod 256), and a zero byte ends the line.

#include <cstdint>

namespace varnex::app
{

constexpr uint8_t kCreditKey = 119;
constexpr int kCreditLineCount = 3;

// Stored line n (1..3), zero-terminated; nullptr for any other n.
const uint8_t* StoredCreditLine(uint16_t n);

// Decodes a zero-terminated stored line into StatusMessage (at most 255 characters); a
// stored 119 decodes to 0 and ends the text there.
void DecodeStoredLine(const uint8_t* stored);

// StatusMessage := credit line n (1..3); any other n leaves StatusMessage empty.
void DecodeCreditLine(uint16_t n);

} // namespace varnex::app
