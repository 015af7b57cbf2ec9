/*
 * Runs IsInstalled on a simulated machine and checks its answer together with the path it took.
 * Each test plants INI text and uninstall keys, calls the function, then compares the log trace
 * and the recorded registry opens with what it expects. The INI section named after the
 * application supplies the keys to look for, and the registry decides between Installed and
 * NotInstalled; without a usable entry the result is NoAnswer. The last two tests cover which
 * registry view is read, first as a bare access mask and then through whole calls. The machine has
 * to be reset before it is filled again, so loops reset at the top of each pass.
 */
#include "probes/installed.h"

#include "machine_test.h"

namespace {

using InstalledTest = MachineTest;

const char kUninstall[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Used both to plant keys and to state the expected ones, so the two sides always agree on the
// path in front of the name.
std::u16string UninstallKey(const std::string& name) { return sim::U(kUninstall + name); }

// The four lines one probe leaves. They carry the application name as passed to IsInstalled, not
// the key tried, so the trace alone cannot tell which key was opened; registryOpens does that.
std::vector<std::string> Probe(const std::string& bit, const std::string& name, bool found) {
  return {"   >> GetArch", "         " + bit + " bit OS", "   << GetArch",
          "      " + name + (found ? " installed - TRUE" : " installed - FALSE")};
}

TEST_F(InstalledTest, Cases) {
  struct Case {
    const char* what;
    const char* section;  // null: no INI at all
    std::vector<std::string> present;
    InstalledAnswer expected;
    std::vector<bool> probes;  // one per key probed: found or not
    std::vector<std::string> probedKeys;
  };
  // Probing follows the order of the INI entries and stops at the first key that opens: with only
  // B registered, A misses, B hits, and probes is {false, true}. The key is the text before the
  // first '=', so "key=a=b" probes "key".
  const Case cases[] = {
      {"first key opens", "A=1\r\nB\r\n", {"A", "B"}, InstalledAnswer::Installed, {true}, {"A"}},
      {"second key opens", "A=1\r\nB\r\n", {"B"}, InstalledAnswer::Installed, {false, true}, {"A", "B"}},
      {"none opens", "A=1\r\nB\r\nC=x\r\n", {}, InstalledAnswer::NotInstalled, {false, false, false}, {"A", "B", "C"}},
      {"key=a=b probes key", "key=a=b\r\n", {"key"}, InstalledAnswer::Installed, {true}, {"key"}},
      {"=1 is skipped, later entries count", "=1\r\nB=1\r\n", {"B"}, InstalledAnswer::Installed, {true}, {"B"}},
      {"entry without = counts whole", "Marrowfen Viewer 9\r\n", {"Marrowfen Viewer 9"}, InstalledAnswer::Installed, {true},
       {"Marrowfen Viewer 9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::ResetMachine();
    // The header is written "Marrowfen 9" while the call below asks for "marrowfen 9", so every
    // row also relies on section names being matched without regard to case.
    sim::AddIni(std::string("[Marrowfen 9]\r\n") + c.section);
    for (const std::string& k : c.present) machine().registry32.insert(UninstallKey(k));
    EXPECT_EQ(c.expected, IsInstalled(u"marrowfen 9"));
    std::vector<std::string> expected = {">> IsInstalled",
                                         "      Ini file path : C:\\Patches\\Launcher.ini"};
    // The GetArch block is repeated for each key because the architecture is asked again on every
    // probe; three misses therefore give twelve lines.
    for (bool found : c.probes) {
      const auto lines = Probe("64", "marrowfen 9", found);
      expected.insert(expected.end(), lines.begin(), lines.end());
    }
    expected.push_back("<< IsInstalled");
    ExpectTrace(expected);
    std::vector<std::u16string> probed;
    for (const sim::RegistryOpen& open : machine().registryOpens) {
      // A bare KEY_QUERY_VALUE, with no view flag, matches the "marrowfen 9" row for a 32-bit
      // build on 64-bit Windows in the mask table further down.
      EXPECT_EQ(platform::KEY_QUERY_VALUE, open.access);
      probed.push_back(open.subKey);
    }
    std::vector<std::u16string> expectedKeys;
    for (const std::string& k : c.probedKeys) expectedKeys.push_back(UninstallKey(k));
    // Comparing whole lists pins the order and also that nothing is probed after a hit.
    EXPECT_EQ(expectedKeys, probed);
    EXPECT_EQ(0, machine().openRegistryKeys) << "the key is closed again";
  }
}

// NoAnswer is kept apart from NotInstalled: it means there was no key to look for, not that the
// keys were absent. An entry with an empty key, "=1", is dropped, which leaves its section as good
// as empty.
TEST_F(InstalledTest, NoAnswerCases) {
  const std::pair<const char*, const char*> cases[] = {
      {"no section", "[Other]\r\nA=1\r\n"},
      {"only =1", "[marrowfen 9]\r\n=1\r\n"},
      {"empty section", "[marrowfen 9]\r\n"},
  };
  for (const auto& [what, ini] : cases) {
    SCOPED_TRACE(what);
    sim::ResetMachine();
    sim::AddIni(ini);
    EXPECT_EQ(InstalledAnswer::NoAnswer, IsInstalled(u"marrowfen 9"));
    ExpectTrace({">> IsInstalled", "      Ini file path : C:\\Patches\\Launcher.ini",
                 "      No section or No entries for this section: marrowfen 9", "<< IsInstalled"});
    EXPECT_TRUE(machine().registryOpens.empty());
  }
  // With no INI added after the reset, the answer is the same but the trace names the file instead
  // of the section.
  sim::ResetMachine();
  EXPECT_EQ(InstalledAnswer::NoAnswer, IsInstalled(u"marrowfen 9"));
  ExpectTrace({">> IsInstalled", "      Ini file path : C:\\Patches\\Launcher.ini",
               "      No ini file!!! -> C:\\Patches\\Launcher.ini", "<< IsInstalled"});
}

TEST_F(InstalledTest, SectionLargerThanTheFirstReadIsProbedWhole) {
  sim::AddIni(OverlongSectionIni());
  EXPECT_EQ(InstalledAnswer::NotInstalled, IsInstalled(u"big"));
  // None of the keys is registered, so all 110 entries must be tried. A list cut at the end of the
  // first read would stop near Key102 and fail both the count and the last name.
  ASSERT_EQ(110u, machine().registryOpens.size());
  EXPECT_EQ(UninstallKey("Key109"), machine().registryOpens.back().subKey);

  // 300 keys, the only one that exists last.
  sim::ResetMachine();
  sim::AddIni(UninstallSectionIni(300));
  machine().registry32.insert(UninstallKey("MarrowfenUninstallKey0299"));
  EXPECT_EQ(InstalledAnswer::Installed, IsInstalled(u"marrowfen 9"));
  EXPECT_EQ(300u, machine().registryOpens.size());
  std::vector<std::string> expected = {">> IsInstalled",
                                       "      Ini file path : C:\\Patches\\Launcher.ini"};
  for (int i = 0; i < 300; ++i) {
    const auto lines = Probe("64", "marrowfen 9", i == 299);
    expected.insert(expected.end(), lines.begin(), lines.end());
  }
  expected.push_back("<< IsInstalled");
  ExpectTrace(expected);
}

TEST_F(InstalledTest, AccessMaskByFamilyArchitectureAndBuild) {
  using platform::KEY_QUERY_VALUE;
  using platform::KEY_WOW64_32KEY;
  using platform::KEY_WOW64_64KEY;
  struct Case {
    const char16_t* name;
    bool os64;
    bool process64;
    std::uint32_t access;
  };
  // On 64-bit Windows "pdf writer 5" and "quadrel 2" get the 64-bit view in either build.
  // "marrowfen 9" has to end in the 32-bit view: a 32-bit build lands there without a flag, a
  // 64-bit build must ask with KEY_WOW64_32KEY. On 32-bit Windows no flag is given.
  const Case cases[] = {
      {u"pdf writer 5", true, false, KEY_QUERY_VALUE | KEY_WOW64_64KEY},
      {u"quadrel 2", true, false, KEY_QUERY_VALUE | KEY_WOW64_64KEY},
      {u"marrowfen 9", true, false, KEY_QUERY_VALUE},
      {u"tessaline 17", true, false, KEY_QUERY_VALUE},
      {u"PDF writer", true, false, KEY_QUERY_VALUE},  // the test is on the name as passed
      {u"pdf writer 5", false, false, KEY_QUERY_VALUE},
      {u"pdf writer 5", true, true, KEY_QUERY_VALUE | KEY_WOW64_64KEY},
      {u"marrowfen 9", true, true, KEY_QUERY_VALUE | KEY_WOW64_32KEY},
      {u"marrowfen 9", false, true, KEY_QUERY_VALUE},
      {u"pdf writer 5", false, true, KEY_QUERY_VALUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(sim::A(c.name) + (c.os64 ? ", 64-bit Windows" : ", 32-bit Windows") +
                 (c.process64 ? ", 64-bit build" : ", 32-bit build"));
    EXPECT_EQ(c.access, ChooseUninstallKeyAccess(c.name, c.os64, c.process64));
  }
}

TEST_F(InstalledTest, ViewsReachTheRightKeysInBothBuilds) {
  // A "pdf" application registered only in the 64-bit view, a "tessaline"
  // one only there too: on 64-bit Windows the first is found, the second not,
  // whether the launcher is built for 32 or 64 bits.
  for (const bool process64 : {false, true}) {
    SCOPED_TRACE(process64 ? "64-bit build" : "32-bit build");
    sim::ResetMachine();
    machine().process64 = process64;
    sim::AddIni("[pdf writer 5]\r\nPdfW5\r\n[tessaline 17]\r\nTess17\r\n");
    // Both keys exist in the 64-bit view alone. The first application is looked up there and
    // found; the second is looked up in the 32-bit view and missed, although its key exists on the
    // machine.
    machine().registry64.insert(UninstallKey("PdfW5"));
    machine().registry64.insert(UninstallKey("Tess17"));
    EXPECT_EQ(InstalledAnswer::Installed, IsInstalled(u"pdf writer 5"));
    EXPECT_EQ(InstalledAnswer::NotInstalled, IsInstalled(u"tessaline 17"));
  }
  // On 32-bit Windows there is one view, and the flag is never given.
  sim::ResetMachine();
  machine().nativeArchitecture = 0;
  sim::AddIni("[pdf writer 5]\r\nPdfW5\r\n");
  machine().registry32.insert(UninstallKey("PdfW5"));
  EXPECT_EQ(InstalledAnswer::Installed, IsInstalled(u"pdf writer 5"));
  EXPECT_EQ(platform::KEY_QUERY_VALUE, machine().registryOpens.back().access);
}

}  // namespace
