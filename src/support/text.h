// Small text operations shared by the phases.
#pragma once

#include <cstdint>
#include <string>

// Replaces every occurrence of search in text, left to right and without
// overlap; an inserted replacement is never searched again.  A null or empty
// search changes nothing; a null replacement deletes.  Returns the count.
std::int32_t ReplaceAll(std::u16string& text, const char16_t* search,
                        const char16_t* replacement);

// The ASCII letters A to Z turned into small letters; nothing else changes.
std::u16string ToLowerAscii(std::u16string text);

bool Contains(const std::u16string& text, const char16_t* part);

// Decimal text of a number.
std::u16string ToDecimal(std::int64_t value);
