#include "config/launcher_ini.h"

#include "machine_test.h"

namespace {

using Names = std::vector<std::u16string>;

std::u16string Chars(const char* s, std::size_t n) {
  std::u16string text;
  for (std::size_t i = 0; i < n; ++i) text += static_cast<char16_t>(static_cast<unsigned char>(s[i]));
  return text;
}

TEST(SplitTest, KeyLists) {
  struct Case {
    std::u16string buffer;
    std::uint32_t count;
    Names expected;
  };
  const Case cases[] = {
      {Chars("b.exe\0a.exe\0\0", 13), 12, {u"b.exe", u"a.exe"}},
      {Chars("a\0\0b\0\0", 7), 6, {u"a", u"b"}},          // empty names never enter
      {Chars("a\0bc\0\0", 6), 4, {u"a"}},                 // NUL at the count: not taken
      {Chars("a\0bc\0\0", 6), 5, {u"a", u"bc"}},
      {Chars("abc", 3), 3, {}},                           // no NUL within the count
      {Chars("\0\0", 2), 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, SplitKeyList(c.buffer.data(), c.count));
}

TEST(SplitTest, SectionEntries) {
  struct Case {
    std::u16string buffer;
    Names expected;
  };
  const Case cases[] = {
      {Chars("MarrowfenSuite9=1\0MarrowfenViewer9\0\0", 36), {u"MarrowfenSuite9", u"MarrowfenViewer9"}},
      {Chars("key=a=b\0\0", 9), {u"key"}},
      {Chars("=1\0next=2\0\0", 11), {u"next"}},
      {Chars("=1\0\0", 4), {}},
      {Chars("a b=\0\0", 6), {u"a b"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected,
              SplitSectionKeyNames(c.buffer.data(), static_cast<std::uint32_t>(c.buffer.size() - 1)));
  }
  // The count bounds the walk: an entry whose NUL lies at or after it is not taken.
  const std::u16string cut = Chars("k1=x\0k2=yy\0\0", 12);
  EXPECT_EQ((Names{u"k1"}), SplitSectionKeyNames(cut.data(), 10));
}

using IniReadsTest = MachineTest;
const std::u16string kIni = u"C:\\Patches\\Launcher.ini";

TEST_F(IniReadsTest, RunSectionChoice) {
  sim::AddIni(
      "[Run]\r\nr1.exe=1\r\nr2.exe=2\r\nr3.exe=3\r\n"
      "[Run64]\r\nb.exe=x\r\na.exe=y\r\n");
  EXPECT_EQ((Names{u"b.exe", u"a.exe"}), ReadRunKeys(kIni, true));  // file order, Run hidden
  EXPECT_EQ((Names{u"r1.exe", u"r2.exe", u"r3.exe"}), ReadRunKeys(kIni, false));
  sim::AddIni("[Run64]\r\n[Run]\r\nr.exe=1\r\n");
  EXPECT_EQ((Names{u"r.exe"}), ReadRunKeys(kIni, true));
  sim::AddIni("[Main]\r\nBranding=x\r\n");
  EXPECT_EQ(Names{}, ReadRunKeys(kIni, true));
}

TEST_F(IniReadsTest, OverlongKeyListTakesOnlyWholeNames) {
  // 25 names of 10 characters take 11 each with their NUL: 23 fit in the
  // first 258 characters (253), the 24th is cut by the reader.
  std::string ini = "[Run64]\r\n";
  for (int i = 0; i < 25; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "patch%02d.ex", i);
    ini += std::string(name) + "=p\r\n";
  }
  sim::AddIni(ini);
  std::uint32_t count = 0;
  const Names keys = ReadSectionKeys(kIni, u"Run64", &count);
  EXPECT_EQ(258u, count);
  ASSERT_EQ(23u, keys.size());
  EXPECT_EQ(u"patch22.ex", keys.back());
}

TEST_F(IniReadsTest, ParametersFallBackEntryByEntry) {
  sim::AddIni(
      "[Run64]\r\na.exe=\r\nb.exe=/b64\r\nc.exe=\r\n"
      "[Run]\r\na.exe=/a\r\nb.exe=/b\r\nd.exe=/d\r\n");
  EXPECT_EQ(u"/a", ReadPatchParameters(kIni, true, u"a.exe"));
  EXPECT_EQ(u"/b64", ReadPatchParameters(kIni, true, u"b.exe"));
  EXPECT_EQ(u"", ReadPatchParameters(kIni, true, u"c.exe"));
  EXPECT_EQ(u"/d", ReadPatchParameters(kIni, true, u"d.exe"));
  EXPECT_EQ(u"/b", ReadPatchParameters(kIni, false, u"b.exe"));
}

TEST_F(IniReadsTest, ValuesAreCutTo259AndLookupsIgnoreCase) {
  sim::AddIni("[APPS]\r\nA.EXE=" + std::string(300, 'v') + "\r\n[MARROWFEN 9]\r\nSuite=1\r\n");
  std::uint32_t count = 0;
  const std::u16string value = ReadIniValue(kIni, u"Apps", u"a.exe", &count);
  EXPECT_EQ(259u, count);
  EXPECT_EQ(std::u16string(259, u'v'), value);
  EXPECT_EQ((Names{u"Suite"}), ReadUninstallKeyNames(kIni, u"marrowfen 9"));
}

TEST_F(IniReadsTest, OverlongSectionProbesOnlyEntriesWithinTheCut) {
  sim::AddIni(OverlongSectionIni());
  const Names keys = ReadUninstallKeyNames(kIni, u"big");
  ASSERT_EQ(102u, keys.size());
  EXPECT_EQ(u"Key101", keys.back());
}

}  // namespace
