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
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(&c - cases) + ", count " + std::to_string(c.count));
    EXPECT_EQ(c.expected, SplitKeyList(c.buffer.data(), c.count));
  }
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
    SCOPED_TRACE("row " + std::to_string(&c - cases));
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
  const std::string run = "[Run]\r\nr1.exe=1\r\nr2.exe=2\r\nr3.exe=3\r\n";
  struct Case {
    const char* what;
    std::string ini;
    bool os64;
    Names expected;
  };
  const Case cases[] = {
      {"Run64 in file order hides Run", run + "[Run64]\r\nb.exe=x\r\na.exe=y\r\n", true,
       {u"b.exe", u"a.exe"}},
      {"no Run32: Run", run + "[Run64]\r\nb.exe=x\r\n", false, {u"r1.exe", u"r2.exe", u"r3.exe"}},
      {"Run64 without keys: Run", "[Run64]\r\n[Run]\r\nr.exe=1\r\n", true, {u"r.exe"}},
      {"no run section at all", "[Main]\r\nBranding=x\r\n", true, {}},
      // A key longer than the largest read: the reader counts the cut list,
      // so Run64 has "keys" although none fits whole, and the fallback is
      // decided by that count, not by the names.
      {"a lone key beyond the read limit hides Run",
       "[Run64]\r\n" + std::string(kIniReadLimit + 10, 'k') + ".exe=x\r\n[Run]\r\nr.exe=1\r\n",
       true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::AddIni(c.ini);
    EXPECT_EQ(c.expected, ReadRunKeys(kIni, c.os64));
  }
}

// The reads of one kind the simulated machine saw.
std::size_t CountCalls(const std::string& call) {
  std::size_t n = 0;
  for (const std::string& c : sim::Machine().calls) n += c == call ? 1 : 0;
  return n;
}

std::string NumberedNames(int n, int width, const char* value) {
  std::string ini;
  for (int i = 0; i < n; ++i) {
    std::string name = std::to_string(i);
    name.insert(0, static_cast<std::size_t>(width) - 1 - name.size(), '0');
    name.insert(0, 1, 'p');
    ini += name + "=" + value + "\r\n";
  }
  return ini;
}

TEST_F(IniReadsTest, KeyListsAreReadWhole) {
  // Each case: names and their width; reads: how many reads it takes (260,
  // then twice as large until the list fits).
  struct Case {
    const char* what;
    int names;
    int width;
    std::size_t reads;
  };
  const Case cases[] = {
      {"19 names of 12 that fit the first read", 19, 12, 1},
      {"25 names of 10, once cut after 23", 25, 10, 2},
      {"10 names of 43, once cut after 5", 10, 43, 2},
      {"100 short names, once cut after 28", 100, 8, 3},
      {"a list of exactly 258 characters is read once more", 43, 5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::ResetMachine();
    sim::AddIni("[Run64]\r\n" + NumberedNames(c.names, c.width, "p"));
    std::uint32_t count = 0;
    const Names keys = ReadSectionKeys(kIni, u"Run64", &count);
    ASSERT_EQ(static_cast<std::size_t>(c.names), keys.size());
    EXPECT_EQ(static_cast<std::uint32_t>(c.names * (c.width + 1)), count);
    EXPECT_EQ(static_cast<std::size_t>(c.width), keys.back().size());
    EXPECT_EQ(c.reads, CountCalls("GetPrivateProfileStringW:Run64:<keys>"));
  }
}

TEST_F(IniReadsTest, FullAnswersByTheReadersCounts) {
  struct Case {
    std::uint32_t count, size;
    bool full;
  };
  const Case cases[] = {
      {259, 260, true},   // a value cut to size - 1
      {258, 260, true},   // a cut list; a list that fits exactly, by Wine's count; a quoted
                          // value one short of the buffer, by Wine's count
      {257, 260, false},  {0, 260, false}, {10238, 10240, true}, {10237, 10240, false},
      {0, 2, true},       {0, 1, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.full, IsFullAnswer(c.count, c.size)) << c.count << " of " << c.size;
  }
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

TEST_F(IniReadsTest, ValuesAreReadWholeAndLookupsIgnoreCase) {
  for (const std::size_t length : {std::size_t{259}, std::size_t{300}, std::size_t{5000}}) {
    sim::ResetMachine();
    sim::AddIni("[APPS]\r\nA.EXE=" + std::string(length, 'v') + "\r\n[MARROWFEN 9]\r\nSuite=1\r\n");
    std::uint32_t count = 0;
    const std::u16string value = ReadIniValue(kIni, u"Apps", u"a.exe", &count);
    EXPECT_EQ(length, count);
    EXPECT_EQ(std::u16string(length, u'v'), value);
    EXPECT_EQ((Names{u"Suite"}), ReadUninstallKeyNames(kIni, u"marrowfen 9"));
  }
  // A value that fits, or a missing one, is read once.
  sim::AddIni("[Main]\r\nPatchBranding=" + std::string(257, 'c') + "\r\n");
  EXPECT_EQ(257u, ReadIniValue(kIni, u"Main", u"PatchBranding").size());
  EXPECT_EQ(u"", ReadIniValue(kIni, u"Main", u"Branding"));
  EXPECT_EQ(1u, CountCalls("GetPrivateProfileStringW:Main:PatchBranding"));
  EXPECT_EQ(1u, CountCalls("GetPrivateProfileStringW:Main:Branding"));
}

TEST_F(IniReadsTest, ParametersLongerThan259ReachTheirPatchWhole) {
  const std::string parameters = "/quiet /log __TEMP__\\" + std::string(400, 'l') + ".log";
  sim::AddIni("[Run64]\r\na.exe=\r\n[Run]\r\na.exe=" + parameters + "\r\n");
  EXPECT_EQ(sim::U(parameters), ReadPatchParameters(kIni, true, u"a.exe"));
}

TEST_F(IniReadsTest, AValueBeyondTheBoundIsTakenAtTheBound) {
  // The bound is the launcher's own; Windows' reader hands such a value out
  // wrapped at 65,536 characters long before, Wine's whole.
  sim::Machine().ini.dialect = sim::IniDialect::kWine;
  sim::AddIni("[Main]\r\nBranding=" + std::string(kIniReadLimit + 10, 'b') + "\r\n");
  std::uint32_t count = 0;
  const std::u16string value = ReadIniValue(kIni, u"Main", u"Branding", &count);
  EXPECT_EQ(kIniReadLimit - 1, count);
  EXPECT_EQ(kIniReadLimit - 1, value.size());
}

TEST_F(IniReadsTest, SectionsAreReadWhole) {
  // 110 entries of 100 characters with their NUL (once cut after 102), and
  // an uninstall section of 300 keys.
  sim::AddIni(OverlongSectionIni());
  Names keys = ReadUninstallKeyNames(kIni, u"big");
  ASSERT_EQ(110u, keys.size());
  EXPECT_EQ(u"Key109", keys.back());
  EXPECT_EQ(2u, CountCalls("GetPrivateProfileSectionW:big"));

  sim::ResetMachine();
  sim::AddIni(UninstallSectionIni(300));
  keys = ReadUninstallKeyNames(kIni, u"marrowfen 9");
  ASSERT_EQ(300u, keys.size());
  EXPECT_EQ(u"MarrowfenUninstallKey0299", keys.back());
}

}  // namespace

TEST_F(IniReadsTest, TheMachinesReaderFollowsItsFileAndItsSettings) {
  // A file rewritten between two reads, with bytes of the same length.
  sim::AddIni("[Main]\r\nBranding=First\r\n");
  EXPECT_EQ(u"First", ReadIniValue(kIni, u"Main", u"Branding"));
  sim::AddIni("[Main]\r\nBranding=Other\r\n");
  EXPECT_EQ(u"Other", ReadIniValue(kIni, u"Main", u"Branding"));
  // Another file written meanwhile changes nothing.
  sim::AddFile(u"C:\\Patches\\other.ini", "[Main]\r\nBranding=Elsewhere\r\n");
  EXPECT_EQ(u"Other", ReadIniValue(kIni, u"Main", u"Branding"));
  // The dialect and the code page are the machine's, and a reset gives the
  // defaults back: Windows' reader, code page 1252.
  sim::AddIni("\xEF\xBB\xBF[Main]\r\nBranding=Gr\xC3\xB6\xC3\x9F" "e\r\n");
  EXPECT_EQ(u"", ReadIniValue(kIni, u"Main", u"Branding"));
  machine().ini.dialect = sim::IniDialect::kWine;
  EXPECT_EQ(u"Gr\u00F6\u00DFe", ReadIniValue(kIni, u"Main", u"Branding"));
  machine().ini = sim::IniOptions{sim::IniDialect::kWindows, 65001};
  sim::AddIni("[Main]\r\nBranding=Gr\xC3\xB6\xC3\x9F" "e\r\n");
  EXPECT_EQ(u"Gr\u00F6\u00DFe", ReadIniValue(kIni, u"Main", u"Branding"));
  sim::ResetMachine();
  EXPECT_EQ(sim::IniDialect::kWindows, machine().ini.dialect);
  EXPECT_EQ(1252u, machine().ini.ansiCodePage);
  sim::AddIni("[Main]\r\nBranding=Gr\xC3\xB6\xC3\x9F" "e\r\n");
  EXPECT_EQ(u"Gr\u00C3\u00B6\u00C3\u0178e", ReadIniValue(kIni, u"Main", u"Branding"));
}
