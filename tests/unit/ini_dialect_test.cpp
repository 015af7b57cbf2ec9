// The simulated reader's Windows dialect against what the public test suite
// run on Windows' profile API (IniFileFormatReverseEngineering) found: one
// row per finding, named by the suite's test (class and method) it comes
// from, with the suite's own file contents and names.  Rows marked unlikeWine
// are where Wine's reader answers otherwise; the Wine dialect must then give
// another answer (tests/inidiff holds Wine's own).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/sim/sim_ini.h"

namespace {

using sim::IniDialect;

// Two sections with one key each. The second one lets a row show that damage to the first line, as
// by a byte order mark, does not reach the rest of the file.
const std::string kDefaultContent =
    "[SectionName]\r\nTestKey=TestValue\r\n[SectionName2]\r\nTestKey2=TestValue2\r\n";

// To the Windows dialect the three bytes are ordinary text in front of "[SectionName]", so that
// line no longer opens a section and TestKey belongs to none. "[SectionName2]" on its own line is
// still found, which the two UTF-8 rows check.
std::string Utf8WithMark(const std::string& text) { return "\xEF\xBB\xBF" + text; }

// Widens each character to one UTF-16 unit with a zero high byte, so the input must be ASCII. '['
// (0x5B) becomes 5B 00 in little-endian and 00 5B in big-endian order.
std::string Utf16WithMark(const std::string& ascii, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : ascii) {
    // The braces build a string from a list of two characters, which keeps the NUL. A literal such
    // as "\0" would end at its NUL and add nothing.
    bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return bytes;
}

// The parentheses select the constructor that takes a count and a character; braces would ask for
// a string made of two listed characters.
std::string Repeated(std::size_t n, char c) { return std::string(n, c); }

// Keys D10 from 1 to n, each "=!": the suite's file of many keys.
std::string ManyKeys(std::size_t n) {
  // Each key adds 14 bytes ("0000000001=!" and the line break) after the 15 of the header line, so
  // 100,000 keys make a file of 1,400,015 bytes.
  std::string text = "[SectionName]\r\n";
  // Ten digits and the NUL need 11 characters; the rest is room for numbers wider than the
  // padding.
  char name[16];
  for (std::size_t i = 1; i <= n; ++i) {
    // The padding gives every name the same length up to 9,999,999,999, which the size arithmetic
    // of the many-keys row relies on.
    std::snprintf(name, sizeof name, "%010zu", i);
    text += std::string(name) + "=!\r\n";
  }
  return text;
}

// The same names as the reader lists them, each followed by "|".
std::u16string KeyNames(std::size_t n) {
  // Each name takes 11 units with its separator, so 100,000 names make 1,100,000. The many-keys
  // row reads into exactly that size and gets two fewer: the final separator and the last digit of
  // "0000100000" are lost.
  std::u16string names;
  char name[16];
  for (std::size_t i = 1; i <= n; ++i) {
    // Must stay the same format as in ManyKeys, or the expected list no longer matches the file.
    std::snprintf(name, sizeof name, "%010zu", i);
    // Digits are ASCII, so widening a char unit by unit keeps their values.
    for (const char* c = name; *c != 0; ++c) names += static_cast<char16_t>(*c);
    // The bar stands for the NUL behind each name, the last one included. The second NUL that
    // closes a key list is not part of the reader's count and so has no bar.
    names += u'|';
  }
  return names;
}

// Returns a reference to a static string because a row keeps only a bare pointer to its key; the
// text of a temporary would be gone by the time the row is read.
const std::u16string& LargeKey() {
  // 1,048,576 characters, sixteen times 65,536, so a key length kept in 16 bits would wrap to 0
  // and the lookup would fail.
  static const std::u16string key(1 << 20, u'x');
  return key;
}

// One call of the reader with its input and its answer. The fields are filled by position, so a
// new field belongs at the end with a default value, as unlikeWine has, or every row must change.
struct Row {
  // Printed when the row fails. Where one test of the suite gives several rows, a suffix in
  // brackets such as "(key)" tells them apart.
  const char* source;  // the suite's test
  // Read passes the address of this string, so "" reaches the reader as a file without content and
  // not as a null pointer.
  std::string file;
  // Cannot be null, so no row asks for the list of section names. An empty text asks for the
  // section written "[]".
  std::u16string section;
  // Not owned: it must point to a literal or to something that lives as long as LargeKey.
  const char16_t* key;  // null: the section's key list
  // Null only in rows whose answer comes from the file. In the "#comment=defaultValue" row this
  // matters: the value has the same text as the usual default, and the null shows that it was
  // really read.
  const char16_t* defaultValue;
  // Counted in characters with room for the end. A value keeps at most size - 1 of them, so 5 cuts
  // "TestValue" to "Test"; a key list keeps at most size - 2, so 10 has just enough room for
  // "TestKey|".
  std::uint32_t size;
  std::u16string expected;  // the buffer up to the count, each NUL shown as "|"
  // When true, the Wine dialect has to answer differently. When false, nothing is checked about
  // Wine, so an unmarked row does not claim that both agree.
  bool unlikeWine = false;
};

// Makes one call as the row describes it and returns the answer in a form that can be compared and
// printed.
std::u16string Read(IniDialect dialect, const Row& row) {
  // The '#' filling makes a unit that the reader counted but did not write visible; zeros would
  // pass for separators. The extra unit lies beyond the size the reader is told.
  std::vector<char16_t> buffer(row.size + 1, u'#');
  // The code page matters for files without a mark: in the row with the UTF-8 bytes, 1252 turns
  // each byte into a character of its own, so 0x8E comes out as U+017D.
  const std::uint32_t count =
      sim::IniGetString(sim::IniOptions{dialect, 1252}, &row.file, row.section.c_str(), row.key,
                        row.defaultValue, buffer.data(), row.size);
  // Built from the count and not up to the first NUL, since a key list has NULs inside:
  // "TestKey|TestKey2|" would otherwise end after "TestKey".
  std::u16string shown(buffer.data(), count);
  for (char16_t& c : shown) {
    // A bar in a file would look the same as a NUL here, so rows must not use one in their names
    // or values.
    if (c == u'\0') c = u'|';
  }
  return shown;
}

// For ASCII only: where char is signed, a byte from 0x80 up would be widened as a negative number
// and give a wrong unit.
std::u16string U(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Builds the table anew on each call, with texts of more than a million characters in it, so call
// it once and loop over the result.
std::vector<Row> Rows() {
  const char16_t* const kDefault = u"defaultValue";
  // The same text as kDefault, for the expected column: a row that expects d says that the lookup
  // failed and the default came back.
  const std::u16string d = kDefault;
  // In the four rows around 65,536 the buffer is two larger than the value, so the buffer never
  // does the cutting. The length wraps in 16 bits instead: 65,534 and 65,535 come back whole,
  // 65,536 becomes 0 and gives "", 65,537 becomes 1 and gives "x".
  std::vector<Row> rows = {
      {"Reading_Tests.Given_AnIniFileWithKnownContent_When_TheContentIsAccessed_Then_"
       "WeGetTheExpectedValue",
       kDefaultContent, u"SectionName", u"TestKey", nullptr, 1024, u"TestValue"},
      {"Reading_Tests.Given_AnIniFileWithKnownContent_When_NullIsUsedAsTheKey_Then_"
       "WeGetAListOfKeysInTheSection",
       "[SectionName]\r\nTestKey=value\r\nTestKey2=value2", u"SectionName", nullptr, kDefault,
       1024, u"TestKey|TestKey2|"},
      {"Reading_Tests.Given_AnIniFileWithDuplicateKeys_When_NullIsUsedAsTheKey_Then_"
       "WeGetDuplicateKeysAsWell",
       "[SectionName]\r\nTestKey=value\r\nTestKey2=value2\r\nTestKey=value3", u"SectionName",
       nullptr, kDefault, 1024, u"TestKey|TestKey2|TestKey|"},
      {"Reading_Tests.Given_AnIniFileWithDuplicateKeys_When_TheKeyIsRead_Then_"
       "WeGetTheFirstOccurrence",
       "[SectionName]\r\nTestKey=value\r\nTestKey2=value2\r\nTestKey=value3", u"SectionName",
       u"TestKey", kDefault, 1024, u"value"},
      {"Reading_Tests.Given_AnIniFileWithDuplicateSections_When_TheKeyIsRead_Then_"
       "OnlyTheFirstSectionIsConsidered",
       "[SectionName]\r\nTestKey=TestValue\r\n[SectionName]\r\nTestKey2=TestValue2\r\n",
       u"SectionName", u"TestKey2", kDefault, 1024, d},
      {"Reading_Tests.Given_AnIniFileWithKnownContent_When_ANonExistingSectionIsAccessed_Then_"
       "WeGetTheDefaultValue",
       kDefaultContent, u"NonExistingSection", u"TestKey", kDefault, 1024, d},
      {"Reading_Tests.Given_NoIniFile_When_TheContentIsAccessed_Then_WeGetTheDefaultValue", "",
       u"SectionName", u"TestKey", kDefault, 1024, d},
      {"Reading_Tests.Given_ASmallBuffer_When_WeTryToGetTheValue_Then_TheValueIsTruncated",
       kDefaultContent, u"SectionName", u"TestKey", kDefault, 5, u"Test"},
      {"Reading_Tests.Given_ATooSmallBuffer_When_NullIsUsedForKeyName_Then_SizeIsBytesMinusTwo",
       kDefaultContent, u"SectionName", nullptr, kDefault, 10, u"TestKey|"},
      {"Limits_Tests.Given_ATooSmallBuffer_When_NullIsUsedForKeyName_Then_SizeIsNotNegative "
       "(2)",
       kDefaultContent, u"SectionName", nullptr, kDefault, 2, u"", true},
      {"Limits_Tests.Given_ATooSmallBuffer_When_NullIsUsedForKeyName_Then_SizeIsNotNegative "
       "(1)",
       kDefaultContent, u"SectionName", nullptr, kDefault, 1, u""},
      {"Limits_Tests.Given_AValueOfLength65534_When_AccessingIt_Then_WeGetTheFullValue",
       "[SectionName]\r\nTestKey=" + Repeated(65534, 'x') + "\r\n", u"SectionName", u"TestKey",
       kDefault, 65536, U(Repeated(65534, 'x'))},
      {"Limits_Tests.Given_AValueOfLength65535_When_AccessingIt_Then_WeGetTheFullValue",
       "[SectionName]\r\nTestKey=" + Repeated(65535, 'x') + "\r\n", u"SectionName", u"TestKey",
       kDefault, 65537, U(Repeated(65535, 'x'))},
      {"Limits_Tests.Given_AValueOfLength65536_When_AccessingIt_Then_WeGetNothingAndNoError",
       "[SectionName]\r\nTestKey=" + Repeated(65536, 'x') + "\r\n", u"SectionName", u"TestKey",
       kDefault, 65538, u"", true},
      {"Limits_Tests.Given_AValueOfLength65537_When_AccessingIt_Then_WeGetModuloBehavior",
       "[SectionName]\r\nTestKey=" + Repeated(65537, 'x') + "\r\n", u"SectionName", u"TestKey",
       kDefault, 65539, u"x", true},
      // 100,000 names of 10 digits into room for all of them but the final
      // NUL: the last name is cut by one digit, and two NULs end the buffer.
      {"Limits_Tests.Given_ManyKeys_When_GettingTheKeyNames_Then_ItCanReadMoreThan65536Characters",
       ManyKeys(100000), u"SectionName", nullptr, kDefault, 1100000,
       KeyNames(100000).substr(0, 1100000 - 2)},
      {"Limits_Tests.Given_ALargeKey_When_ReadingTheKey_Then_TheresNo65536CharacterLimit",
       "[SectionName]\r\n" + Repeated(1 << 20, 'x') + "=TestValue\r\n", u"SectionName",
       LargeKey().c_str(), kDefault, 1024, u"TestValue"},
      {"Semicolon_Tests.Given_AnIniFileWithSemicolonAtBeginOfKey_When_TheValueIsRead_Then_"
       "WeGetTheDefaultValue",
       "[SectionName]\r\n;key=TestValue\r\n", u"SectionName", u";key", kDefault, 1024, d, true},
      {"Semicolon_Tests.Given_AnIniFileWithSemicolonAtBeginOfKey_When_TheValueIsRead_Then_"
       "WeGetTheDefaultValue (key)",
       "[SectionName]\r\n;key=TestValue\r\n", u"SectionName", u"key", kDefault, 1024, d},
      {"Semicolon_Tests.Given_AnIniFileWithSpacesBeforeTheSemicolon_When_TheContentIsAccessed_"
       "Then_ItsStillAComment (space)",
       "[SectionName]\r\n ;TestKey=TestValue\r\n", u"SectionName", u";TestKey", kDefault, 1024, d,
       true},
      {"Semicolon_Tests.Given_AnIniFileWithSpacesBeforeTheSemicolon_When_TheContentIsAccessed_"
       "Then_ItsStillAComment (vertical tab)",
       "[SectionName]\r\n\v;TestKey=TestValue\r\n", u"SectionName", u"TestKey", kDefault, 1024,
       d},
      {"Semicolon_Tests.Given_AnIniFileWithASemicolonAtBeginOfKey_When_AllKeysAreRetrieved_Then_"
       "WeDontGetTheComment",
       "[SectionName]\r\n;TestKey=TestValue\r\nTestKey2=TestValue2\r\n", u"SectionName", nullptr,
       kDefault, 1000, u"TestKey2|"},
      {"Semicolon_Tests.Given_AnIniFileWrittenWithSemicolonInValue_When_TheValueIsRead_Then_"
       "WeGetTheSemicolon",
       "[SectionName]\r\nTestKey=;nocomment\r\n", u"SectionName", u"TestKey", nullptr, 1024,
       u";nocomment"},
      {"Semicolon_Tests.Given_AKeyParameterWithSemicolon_When_TheValueIsWritten_Then_"
       "TheSemicolonIsPartOfTheFile",
       "[SectionName]\r\nkey ;nocomment=TestValue\r\n", u"SectionName", u"key ;nocomment",
       nullptr, 1024, u"TestValue"},
      {"Hashtag_Tests.Given_AnIniFileWrittenWithHashtagInKey_When_TheContentIsAccessed_Then_"
       "WeGetTheHashtag",
       "[SectionName]\r\n#comment=defaultValue\r\n", u"SectionName", u"#comment", nullptr, 1024,
       d},
      {"Hashtag_Tests.Given_AnIniFileWrittenWithHashtagInKey_When_TheContentIsAccessed_Then_"
       "WeGetTheHashtag (key list)",
       "[SectionName]\r\n#comment=defaultValue\r\n", u"SectionName", nullptr, nullptr, 1024,
       u"#comment|"},
      {"Quotes_Tests.Given_AValueWithDoubleQuotationMarks_When_TheValueIsRetrieved_Then_"
       "TheQuotesAreStripped",
       "[SectionName]\r\nTestKey=  \"   TestValue   \"  \r\n", u"SectionName", u"TestKey",
       nullptr, 1024, u"   TestValue   "},
      {"Quotes_Tests.Given_AValueWithSingleQuotationMarks_When_TheValueIsRetrieved_Then_"
       "TheQuotesAreStripped",
       "[SectionName]\r\nTestKey=  '   TestValue   '  \r\n", u"SectionName", u"TestKey", nullptr,
       1024, u"   TestValue   "},
      {"Quotes_Tests.Given_AValueWithDifferentQuotes_When_TheValueIsRetrieved_Then_"
       "NoQuotesAreStripped",
       "[SectionName]\r\nTestKey=  \"   TestValue   '  \r\n", u"SectionName", u"TestKey",
       kDefault, 1024, u"\"   TestValue   '"},
      {"Quotes_Tests.Given_AValueWithQuotesInQuotes_When_TheValueIsRetrieved_Then_"
       "TheOutermostQuotesAreStripped",
       "[SectionName]\r\nTestKey=  '\"   TestValue   \"'  \r\n", u"SectionName", u"TestKey",
       nullptr, 1024, u"\"   TestValue   \""},
      {"Quotes_Tests.Given_AValueWithQuotesInWrongOrder_When_TheValueIsRetrieved_Then_"
       "NoQuotesAreStripped",
       "[SectionName]\r\nTestKey=  '\"   TestValue   '\"  \r\n", u"SectionName", u"TestKey",
       nullptr, 1024, u"'\"   TestValue   '\""},
      {"WhiteSpace_Tests.Given_AValueWithWhitespace_When_TheValueIsRead_Then_WhitespaceIsStripped",
       "[SectionName]\r\nTestKey=\v\tTestValue \t\v\r\n", u"SectionName", u"TestKey", kDefault,
       1024, u"TestValue"},
      {"WhiteSpace_Tests.Given_AKeyWithSpacesBeforeAndAfter_When_TheValueIsRead_Then_"
       "TheWhitespacesAreStripped",
       "[SectionName]\r\n\t\v TestKey \v\t=TestValue\r\n", u"SectionName", u"TestKey", kDefault,
       1024, u"TestValue"},
      {"WhiteSpace_Tests.Given_ASectionNameWithWhitespacesBeforeTheBracket_When_TheValueIsRead_"
       "Then_TheWhitespaceIsIgnored",
       " \t\v\r\n[SectionName]\r\nTestKey=TestValue\r\n", u"SectionName", u"TestKey", kDefault,
       1024, u"TestValue"},
      {"WhiteSpace_Tests.Given_ASectionNameWithWhitespacesWithinTheBracket_When_TheValueIsRead_"
       "Then_TheWhitespaceIsIgnored",
       "[ \t\vx\v\t ]\r\nTestKey=TestValue\r\n", u"x", u"TestKey", kDefault, 1024, u"TestValue"},
      {"WhiteSpace_Tests.Given_ASectionParameterWithSpace_When_TheValueIsRead_Then_"
       "TheSpacesAreStripped",
       kDefaultContent, u" SectionName ", u"TestKey", kDefault, 1024, u"TestValue"},
      {"WhiteSpace_Tests.Given_ASectionParameterWithTabs_When_TheValueIsRead_Then_"
       "TheTabsAreNotStripped",
       kDefaultContent, u"\tSectionName", u"TestKey", kDefault, 1024, d, true},
      {"WhiteSpace_Tests.Given_AKeyParameterWithWhitespaces_When_TheValueIsRead_Then_"
       "TheKeyCannotBeFound",
       kDefaultContent, u"SectionName", u"TestKey\v", kDefault, 1024, d, true},
      {"WhiteSpace_Tests.Given_ADefaultValueWithSpaces_When_TheDefaultValueIsReturned_Then_"
       "TrailingSpacesAreStripped",
       kDefaultContent, u"SectionName", u"NonExistingKey", u"   default   ", 1024,
       u"   default"},
      {"WhiteSpace_Tests.Given_ADefaultValueWithTrailingWhitespace_When_TheDefaultValueIsReturned_"
       "Then_OnlySpacesAreStripped",
       kDefaultContent, u"SectionName", u"NonExistingKey", u"\tdefault\t", 1024, u"\tdefault\t"},
      {"SquareBracket_Tests.Given_ASectionParameterWithOpeningBracket_When_TheValueIsRead_Then_"
       "WeGetTheExpectedValue",
       "[[sec]\r\nTestKey=TestValue\r\n", u"[sec", u"TestKey", kDefault, 1024, u"TestValue"},
      {"SquareBracket_Tests.Given_ASectionNameWithClosingBracket_When_TheContentIsAccessed_Then_"
       "WeDontGetTheValue",
       "[sec]whoops]\r\nTestKey=TestValue\r\n", u"sec]whoops", u"TestKey", kDefault, 1024, d,
       true},
      {"SquareBracket_Tests.Given_ASectionNameWithClosingBracket_When_TheContentIsAccessed_Then_"
       "WeDontGetTheValue (sec)",
       "[sec]whoops]\r\nTestKey=TestValue\r\n", u"sec", u"TestKey", kDefault, 1024, u"TestValue",
       true},
      {"SquareBracket_Tests.Given_KeyValueBehindClosingSquareBracket_When_WeTryToAccessTheValue_"
       "Then_WeDontGetTheValue",
       "[SectionName]TestKey=TestValue\r\n", u"SectionName", u"TestKey", kDefault, 1024, d},
      {"SquareBracket_Tests.Given_AValueWithoutAnySection_When_WeTryToAccessIt_Then_"
       "WeDontGetTheValue",
       "TestKey=TestValue\r\n[SectionName]\r\nTestKey2=TestValue2\r\n", u"", u"TestKey", kDefault,
       1024, d, true},
      {"SquareBracket_Tests.Given_ASectionNameWithMissingClosingBracket_When_WeAccessAKey_Then_"
       "WeGetTheValue",
       "[SectionName   \r\nTestKey=TestValue\r\n", u"SectionName", u"TestKey", kDefault, 1024,
       u"TestValue", true},
      {"SquareBracket_Tests.Given_ASectionNameWithMissingOpeningBracket_When_WeAccessAKey_Then_"
       "WeDontGetTheValue",
       "SectionName]\r\nTestKey=TestValue\r\n", u"SectionName", u"TestKey", kDefault, 1024, d},
      {"EdgeCases_Tests.Given_ASectionWithNoName_When_UsingEmptyString_Then_WeGetTheValue",
       "[]\r\nTestKey=TestValue\r\n", u"", u"TestKey", nullptr, 1024, u"TestValue"},
      {"Casing_Tests.Given_AnSectionWithUpperCaseLetters_When_TheContentIsAccessedWithLowerCase_"
       "Then_WeGetTheExpectedValue",
       kDefaultContent, u"SECTIONNAME", u"TestKey", kDefault, 1024, u"TestValue"},
      {"Casing_Tests.Given_AnEntryWithUpperCaseLetter_When_TheContentIsAccessedWithLowerCase_"
       "Then_WeGetTheExpectedValue",
       kDefaultContent, u"SectionName", u"testkey", nullptr, 1024, u"TestValue"},
      {"UTF8_Tests.Given_AFileWithUTF8BOM_When_ReadingTheContent_Then_TheFirstLineIsBroken",
       Utf8WithMark(kDefaultContent), u"SectionName", u"TestKey", kDefault, 1024, d, true},
      {"UTF8_Tests.Given_AFileWithUTF8BOM_When_ReadingTheContent_Then_TheFirstLineIsBroken "
       "(second section)",
       Utf8WithMark(kDefaultContent), u"SectionName2", u"TestKey2", kDefault, 1024,
       u"TestValue2"},
      {"UTF16LE_Tests.Given_AFileWithUTF16BOM_When_ReadingTheContent_Then_WeHaveUnicodeSupport",
       Utf16WithMark(kDefaultContent, false), u"SectionName", u"TestKey", kDefault, 1024,
       u"TestValue"},
      {"UTF16BE_Tests.Given_UTF16BEBOM_When_ReadingTheContent_Then_WeGetTheDefaultValue",
       Utf16WithMark(kDefaultContent, true), u"SectionName", u"TestKey", kDefault, 1024, d,
       true},
      {"UTF16BE_Tests.Given_UTF16BEBOMAndLineBreak_When_ReadingTheContent_Then_"
       "WeGetTheDefaultValue",
       Utf16WithMark("\r\n[SectionName]\r\nTestKey=TestValue\r\n", true), u"SectionName",
       u"TestKey", kDefault, 1024, d, true},
      {"Encoding_Tests.Given_AnIniFileWithUnicodeContent_When_TheContentIsAccessed_Then_"
       "WeGetTheExpectedValue_ByteArrayAnsi_ConvertManually_NoBOM",
       "[SectionName]\r\nTestKey=Unicode\xE2\x9D\xA4\xEF\xB8\x8E\r\n", u"SectionName",
       u"TestKey", nullptr, 1024, u"Unicode\u00E2\u009D\u00A4\u00EF\u00B8\u017D"},
  };
  // The pointers in the rows stay good after the return, because they lead to literals or to the
  // static key and not to locals of this function.
  return rows;
}

TEST(IniDialectTable, WindowsReadsAsTheSuiteFoundOnWindows) {
  // The loop keeps the returned table alive until it ends, so the reference to each row is valid
  // throughout.
  for (const Row& row : Rows()) {
    // An expectation that does not stop the test, so a single run lists every row that fails, each
    // with its source.
    EXPECT_EQ(row.expected, Read(IniDialect::kWindows, row)) << row.source;
    if (row.unlikeWine) {
      // Guards the mark itself: if the Wine dialect comes to give the Windows answer, the row
      // fails until the mark is removed. With a UTF-8 mark, for instance, the Wine dialect does
      // read the first section, where Windows returns the default.
      EXPECT_NE(row.expected, Read(IniDialect::kWine, row)) << row.source << " (Wine)";
    }
  }
}

}  // namespace
