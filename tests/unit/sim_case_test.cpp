// The simulated machine's one case table, and the names it decides for:
// window classes and titles, registry keys, files.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "machine_test.h"
#include "platform/platform.h"
#include "platform/sim/sim_case.h"

namespace {

// Where a row's answer comes from: "ucd" Unicode's simple upper-case mapping
// (both ways); "wine" Wine's RtlUpcaseUnicodeChar, LCMapStringW and
// CharUpperW, which answer alike for every unit of the plane and keep the
// letters whose simple capital is no plain pair; "windows" what Windows is
// documented to do as well.
struct CapitalCase {
  const char* name;
  char16_t small;
  char16_t capital;
  const char* source;
};

TEST(CaseTableTest, CapitalOfEachLetter) {
  const CapitalCase cases[] = {
      {"latin a", u'a', u'A', "windows"},
      {"latin z", u'z', u'Z', "windows"},
      {"digit stays", u'7', u'7', "windows"},
      {"e acute", 0x00E9, 0x00C9, "ucd"},
      {"y diaeresis to its capital outside Latin-1", 0x00FF, 0x0178, "ucd"},
      {"a ring", 0x00E5, 0x00C5, "ucd"},
      {"greek alpha", 0x03B1, 0x0391, "ucd"},
      {"greek omega", 0x03C9, 0x03A9, "ucd"},
      {"greek final sigma stays", 0x03C2, 0x03C2, "wine"},
      {"cyrillic zhe", 0x0436, 0x0416, "ucd"},
      {"cyrillic io", 0x0451, 0x0401, "ucd"},
      {"armenian ayb", 0x0561, 0x0531, "ucd"},
      {"georgian an to mtavruli", 0x10D0, 0x1C90, "wine"},
      {"georgian nuskhuri to asomtavruli", 0x2D00, 0x10A0, "ucd"},
      {"sharp s has no capital", 0x00DF, 0x00DF, "wine"},
      {"capital sharp s is a capital", 0x1E9E, 0x1E9E, "ucd"},
      {"long s stays", 0x017F, 0x017F, "wine"},
      {"dotless i stays", 0x0131, 0x0131, "wine"},
      {"dotted capital I stays", 0x0130, 0x0130, "wine"},
      {"small i to plain I", u'i', u'I', "windows"},
      {"kelvin sign is a capital", 0x212A, 0x212A, "ucd"},
      {"angstrom sign is a capital", 0x212B, 0x212B, "ucd"},
      {"micro sign stays", 0x00B5, 0x00B5, "wine"},
      {"title-case dz stays", 0x01C5, 0x01C5, "wine"},
      {"small dz to its capital", 0x01C6, 0x01C4, "ucd"},
      {"cyrillic rounded ve stays", 0x1C80, 0x1C80, "wine"},
      {"cherokee small to capital", 0xAB70, 0x13A0, "wine"},
      {"capital stays", 0x0416, 0x0416, "ucd"},
  };
  for (const CapitalCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " (" + c.source + ")");
    EXPECT_EQ(static_cast<std::uint32_t>(c.capital),
              static_cast<std::uint32_t>(sim::CapitalOf(c.small)));
  }
}

struct SameCase {
  const char* name;
  std::u16string a, b;
  bool same;
};

TEST(CaseTableTest, NamesTheSameIgnoringCase) {
  const SameCase cases[] = {
      {"ascii", u"FenWard$Main", u"fenward$main", true},
      {"latin", u"ÉDITEUR", u"éditeur", true},
      {"greek", u"ΓΛΥΦ", u"γλυφ", true},
      {"cyrillic", u"ЖУК.exe", u"жук.exe", true},
      {"armenian", u"ԱԲ", u"աբ", true},
      {"georgian", u"ᲐᲑ", u"აბ", true},
      {"final sigma is not capital sigma", u"Σ", u"ς", false},
      {"sharp s is not ss", u"STRASSE", u"straße", false},
      {"long s is not s", u"S", u"ſ", false},
      {"dotless i is not I", u"I", u"ı", false},
      {"dotted capital I is not i", u"İ", u"i", false},
      {"kelvin sign is not k", u"\u212A", u"k", false},
      {"kelvin sign is not K", u"\u212A", u"K", false},
      {"angstrom sign is not a ring", u"\u212B", u"å", false},
      {"lengths differ", u"ab", u"abc", false},
  };
  for (const SameCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.same, sim::SameIgnoringCase(c.a, c.b));
  }
}

using CaseNamesTest = MachineTest;

// FindWindowW, the registry, the file system and LCMapStringW all answer from
// the one table: a name found in one case is found in any other.
TEST_F(CaseNamesTest, EveryNameFoldsThroughTheOneTable) {
  machine().windows.push_back({u"ГЛИФ$main", u""});
  machine().windows.push_back({u"", u"glyphmill Éditeur 7.3"});
  machine().registry32.insert(u"SOFTWARE\\Éditeur");
  sim::AddFile(u"C:\\Patches\\жук.exe", "MZ");

  EXPECT_NE(nullptr, platform::FindWindowW(u"глиф$MAIN", nullptr));
  EXPECT_NE(nullptr, platform::FindWindowW(nullptr, u"GLYPHMILL ÉDITEUR 7.3"));
  EXPECT_EQ(nullptr, platform::FindWindowW(nullptr, u"glyphmill editeur 7.3"));

  platform::HKEY key = nullptr;
  EXPECT_EQ(0, platform::RegOpenKeyExW(platform::HkeyLocalMachine(), u"software\\ÉDITEUR", 0,
                                       platform::KEY_QUERY_VALUE, &key));
  platform::RegCloseKey(key);

  EXPECT_EQ(0x80u, platform::GetFileAttributesW(u"c:\\patches\\ЖУК.EXE"));
  EXPECT_EQ(platform::INVALID_FILE_ATTRIBUTES, platform::GetFileAttributesW(u"C:\\Patches\\жуk.exe"));

  const std::u16string text = u"жук ß ſ ı";
  std::u16string upper(text.size(), u'\0');
  ASSERT_EQ(static_cast<std::int32_t>(text.size()),
            platform::LCMapStringW(platform::LOCALE_INVARIANT, platform::LCMAP_UPPERCASE,
                                   text.data(), static_cast<std::int32_t>(text.size()), &upper[0],
                                   static_cast<std::int32_t>(upper.size())));
  EXPECT_EQ(u"ЖУК ß ſ ı", upper);
}

// A key made again under another case of its name is the same key, and so is
// a value written again: the first name stays.
TEST_F(CaseNamesTest, RegistryWritesFoldKeyAndValueNames) {
  for (const char16_t* name : {u"SOFTWARE\\Fenward\\Éditeur", u"software\\FENWARD\\ÉDITEUR"}) {
    platform::HKEY key = nullptr;
    ASSERT_EQ(0, platform::RegCreateKeyExW(platform::HkeyLocalMachine(), name, 0, &key));
    const std::uint32_t data = 1;
    platform::RegSetValueExW(key, name[0] == u'S' ? u"Größe" : u"GRÖSSE", 4, &data, 4);
    platform::RegSetValueExW(key, name[0] == u'S' ? u"Ζ" : u"ζ", 4, &data, 4);
    platform::RegCloseKey(key);
  }
  ASSERT_EQ(1u, machine().writtenKeys.size());
  EXPECT_EQ(u"32:SOFTWARE\\Fenward\\Éditeur", machine().writtenKeys.begin()->first);
  const auto& values = machine().writtenKeys.begin()->second;
  std::vector<std::u16string> names;
  for (const auto& [name, value] : values) names.push_back(name);
  // ö folds to Ö, but ß is no SS: two values; Greek zeta folds.
  EXPECT_EQ((std::vector<std::u16string>{u"GRÖSSE", u"Größe", u"Ζ"}), names);
}

}  // namespace
