// Small text operations shared by the phases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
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

// The text a reader left in a buffer of size characters: up to its first NUL,
// or all of it when the reader filled it to the brim without one.
std::u16string TextOf(const char16_t* buffer, std::size_t size);

// "\n- " before each name: the list as the boxes show it.
std::u16string BuildNameList(const std::list<std::u16string>& names);
