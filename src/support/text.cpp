#include "support/text.h"

std::int32_t ReplaceAll(std::u16string& text, const char16_t* search,
                        const char16_t* replacement) {
  if (search == nullptr || *search == u'\0') return 0;
  const std::u16string needle(search);
  const std::u16string insert = replacement != nullptr ? replacement : u"";

  std::int32_t count = 0;
  for (std::size_t at = text.find(needle); at != std::u16string::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  if (count == 0) return 0;

  std::u16string result;
  result.reserve(text.size() + static_cast<std::size_t>(count) * insert.size());
  std::size_t from = 0;
  for (std::size_t at = text.find(needle); at != std::u16string::npos;
       at = text.find(needle, from)) {
    result.append(text, from, at - from);
    result += insert;
    from = at + needle.size();
  }
  result.append(text, from, std::u16string::npos);
  text = std::move(result);
  return count;
}

std::u16string ToLowerAscii(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return text;
}

bool Contains(const std::u16string& text, const char16_t* part) {
  return text.find(part) != std::u16string::npos;
}

std::u16string TextOf(const char16_t* buffer, std::size_t size) {
  std::size_t length = 0;
  while (length < size && buffer[length] != u'\0') ++length;
  return std::u16string(buffer, length);
}

std::u16string BuildNameList(const std::list<std::u16string>& names) {
  std::u16string list;
  for (const std::u16string& name : names) list += u"\n- " + name;
  return list;
}

// The digits written back to front into a buffer of their own: std::to_string
// would bring a table of digit pairs and a narrow string to widen.
std::u16string ToDecimal(std::int64_t value) {
  char16_t digits[20];
  char16_t* first = digits + 20;
  // The magnitude as unsigned, so that the smallest value negates too.
  std::uint64_t rest = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                 : static_cast<std::uint64_t>(value);
  do {
    *--first = static_cast<char16_t>(u'0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (value < 0) *--first = u'-';
  return std::u16string(first, digits + 20);
}
