/*
 * Answers a set of Windows calls (INI files, registry, windows, processes, libraries, files) out
 * of one in-memory MachineState instead of the real system. The sim functions set that state up,
 * normally ResetMachine first and then the Add functions, and read back what a run left in it. The
 * platform functions consult the same state, and many also record the call, so that a run can be
 * examined afterwards. Files and folders are looked up by the key FileKey makes of a path, so
 * setup and lookup must both go through it. FileStore numbers each change of a file, and the INI
 * reader relies on those numbers to tell whether its kept parse still holds.
 */
#include "platform/sim/sim_machine.h"

#include <cstdio>
#include <cstring>

#include "platform/sim/sim_case.h"
#include "platform/sim/sim_ini.h"
#include "vocabulary/names.h"

namespace sim {
namespace {

// Never destroyed: it lives until the process ends, and a preview of many
// thousand entries would spend a tenth of its time taking it apart at exit.
MachineState& g_machine = *new MachineState;

// This handle is never entered in libraryHandles, so GetProcAddress and FreeLibrary compare with
// it before they search that map.
constexpr std::uintptr_t kKernel32 = 0x77000000;

// A registry key or value name as the registry compares it: in capitals of
// the machine's one case table (sim_case.h).
std::u16string Key(const std::u16string& path) { return Capitals(path); }

// A key followed through the machine's links.
std::u16string Followed(std::u16string key) {
  // A bound on links that lead to each other in a circle.
  for (int hops = 0; hops < 32; ++hops) {
    bool followed = false;
    for (const auto& [link, target] : g_machine.links) {
      // The link must end where a name ends: a link "c:\a" matches "c:\a" and "c:\a\b" but not
      // "c:\ab".
      if (key.compare(0, link.size(), link) == 0 &&
          (key.size() == link.size() || key[link.size()] == u'\\')) {
        // Only the leading part is exchanged. With "c:\a" linked to "d:\r", "c:\a\b" becomes
        // "d:\r\b", and the search starts again from the first link because the target may itself
        // lie below a link.
        key = target + key.substr(link.size());
        followed = true;
        break;
      }
    }
    if (!followed) break;
  }
  // When the bound is reached the key is returned as it then stands; a circle of links is not
  // reported as an error.
  return key;
}

// Gives "c:" for "c:\a", without a backslash, which is how a drive is kept in the directories set.
// A path without a backslash has an empty parent.
std::u16string ParentOf(const std::u16string& path) {
  const std::size_t slash = path.rfind(u'\\');
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

// Cuts the text to fit and always ends it with a zero unless size is 0, when the buffer is not
// touched. The count returned leaves the zero out: five characters into a size of 5 copy four and
// return 4, into a size of 6 copy all and return 5.
std::uint32_t CopyOut(const std::u16string& text, char16_t* buffer, std::uint32_t size) {
  if (size == 0) return 0;
  const std::size_t n = text.size() < size ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), n * sizeof(char16_t));
  buffer[n] = u'\0';
  return static_cast<std::uint32_t>(n);
}

void PLATFORM_WINAPI FakeGetNativeSystemInfo(platform::SYSTEM_INFO* info) {
  std::memset(info, 0, sizeof(*info));
  info->wProcessorArchitecture = g_machine.nativeArchitecture;
  info->dwPageSize = 4096;
  info->dwNumberOfProcessors = 2;
}

// The fake exports take no argument that names their library, so GetProcAddress notes the library
// in currentUtil and it is looked up here at the time of the call. Null when no library stands
// under that key.
const UtilLibrary* CurrentUtil() {
  const auto it = g_machine.libraries.find(g_machine.currentUtil);
  return it != g_machine.libraries.end() ? &it->second : nullptr;
}

// The call is recorded before the library is looked up, so it shows in libraryCalls even when
// there is none and the answer falls back to 0.
std::int32_t FakeIsRunInsofHL() {
  g_machine.libraryCalls.push_back(kUtilIsRunningExport);
  const UtilLibrary* util = CurrentUtil();
  return util != nullptr ? util->isRunningAnswer : 0;
}

std::int32_t FakeTerminateHL() {
  g_machine.libraryCalls.push_back(kUtilTerminateExport);
  const UtilLibrary* util = CurrentUtil();
  return util != nullptr ? util->terminateAnswer : 0;
}

std::u16string Text(const char16_t* text) { return text != nullptr ? text : u""; }

// A text as A() gives it, appended.
void AppendA(std::string& out, const char16_t* text) {
  // Characters from 256 up become '?', and a null text appends nothing. Writing straight into the
  // caller's string spares the temporary strings that A(Text(...)) would make.
  for (; text != nullptr && *text != 0; ++text) out += *text < 256 ? static_cast<char>(*text) : '?';
}

// What the INI reader finds at a path, parsed: the file's bytes, no bytes
// for a file that is not there, and nothing at all (null) for a path it
// cannot open, a directory or one whose folder is missing.  The launcher
// reads the same file many times in a run: the parse of the file's last
// version is kept, with the reader's options it was made with, and while no
// file of the machine changed it is taken without looking the file up.
const IniProfile* IniProfileAt(const char16_t* path) {
  IniParseCache& cache = g_machine.iniCache;
  const IniOptions& options = g_machine.ini;
  // The path is compared as it was given, not by its key, so another spelling of the same file is
  // parsed anew. The null test has to come before the comparison with the string.
  const bool sameQuestion = cache.profile != nullptr && path != nullptr && cache.path == path &&
                            cache.options.dialect == options.dialect &&
                            cache.options.ansiCodePage == options.ansiCodePage;
  // (A path where no file lies is looked at again each time: its folder
  // decides too.)
  if (sameQuestion && cache.version != 0 && cache.storeVersion == g_machine.files.LastVersion()) {
    // Equal store versions mean that no file was put, changed or erased since the parse was last
    // confirmed. Version 0 stands for "no file", which is safe to tell apart because the store
    // raises its counter before it hands out a number.
    return cache.profile.get();
  }
  static const std::string kNoFile;
  // Another file of the machine changed (a log line was appended): the
  // path's key stays what it was.
  const std::u16string key = sameQuestion ? cache.key : FileKey(Text(path));
  // Find leaves this alone when there is no file, so the 0 set here is what marks the absence.
  std::uint64_t version = 0;
  const std::string* bytes = g_machine.files.Find(key, &version);
  if (bytes == nullptr) {
    // A folder under this very name, or a parent that is no known folder, makes the path one that
    // cannot be opened. The kept parse is left as it was.
    if (g_machine.directories.count(key) != 0 || g_machine.directories.count(ParentOf(key)) == 0) {
      return nullptr;
    }
    bytes = &kNoFile;
  }
  // Suppose the INI file has version 3 and a log line moves the store from 7 to 8: the file's
  // version is still 3, so the parse is kept and only storeVersion moves on to 8, which makes the
  // next read take the short way again.
  if (!sameQuestion || cache.version != version) {
    cache = IniParseCache{Text(path), key, version, 0, options, IniParse(options, *bytes)};
  }
  cache.storeVersion = g_machine.files.LastVersion();
  // The cache owns the profile, so the pointer holds only until the cache is filled with another
  // parse.
  return cache.profile.get();
}

}  // namespace

// The result points into the store itself, and version is written only when the file is found; a
// caller that needs a value for a missing file must set it beforehand.
const std::string* FileStore::Find(const std::u16string& key, std::uint64_t* version) const {
  const auto it = files_.find(key);
  if (it == files_.end()) return nullptr;
  if (version != nullptr) *version = it->second.version;
  return &it->second.bytes;
}

std::uint64_t FileStore::Version(const std::u16string& key) const {
  const auto it = files_.find(key);
  return it == files_.end() ? 0 : it->second.version;
}

// One counter serves all files, so two changes never share a number, and a file that is erased and
// put again cannot be mistaken for its former self.
void FileStore::Put(const std::u16string& key, std::string bytes) {
  files_[key] = File{std::move(bytes), ++lastVersion_};
}

void FileStore::Erase(const std::u16string& key) {
  // The removal counts as a change, or IniProfileAt would go on serving the parse of a file that
  // is gone. Erasing a key that is not there changes nothing and leaves the counter alone.
  if (files_.erase(key) != 0) ++lastVersion_;
}

// Makes an empty file when there is none. The version is raised before the caller alters the
// bytes, so the alteration must be finished before anyone reads the file; holding the reference
// and writing later would go unnoticed by the INI cache.
std::string& FileStore::Change(const std::u16string& key) {
  File& file = files_[key];
  file.version = ++lastVersion_;
  return file.bytes;
}

std::u16string FullPath(const std::u16string& path) {
  // As GetFullPathNameW computes it: a drive or a UNC path stands as it is;
  // a path from the root takes the current directory's drive; a drive
  // without a backslash ("D:a.log") is relative to that drive's current
  // directory, which is the root of any drive but the current one; anything
  // else is joined to the current directory.  Then "." and ".." are folded
  // and periods and blanks dropped as NormalizedPath says; a drive alone
  // keeps its root's backslash ("C:\\Temp\\.." is "C:\\").
  const auto separator = [](char16_t c) { return c == u'\\' || c == u'/'; };
  const std::u16string& current = g_machine.currentDirectory;
  std::u16string joined;
  // This test must come before the one for a single leading separator, which would otherwise put
  // the current drive in front of a network path.
  if (path.size() >= 2 && separator(path[0]) && separator(path[1])) {
    joined = path;
  } else if (path.size() >= 2 && path[1] == u':') {
    if (path.size() >= 3 && separator(path[2])) {
      joined = path;
    } else if (current.size() >= 2 && CapitalOf(current[0]) == CapitalOf(path[0]) &&
               current[1] == u':') {
      // With the current directory "C:\Patches", "c:a.log" becomes "C:\Patches\a.log"; the drive
      // letters are compared in capitals.
      joined = current + u"\\" + path.substr(2);
    } else {
      joined = path.substr(0, 2) + u"\\" + path.substr(2);
    }
  } else if (!path.empty() && separator(path[0])) {
    // The first two characters of the current directory are taken as its drive: "\x.log" under
    // "C:\Patches" becomes "C:\x.log".
    joined = current.substr(0, 2) + path;
  } else {
    // An empty path also comes here and yields the current directory with a final backslash.
    joined = current + u"\\" + path;
  }
  std::u16string full = NormalizedPath(joined, nullptr);
  if (full.size() == 2 && full[1] == u':') full += u'\\';
  return full;
}

MachineState& Machine() { return g_machine; }

namespace {

// Whether the path already stands as NormalizedPath gives it: names between
// single backslashes, none empty (one final backslash aside), and none
// ending in a period or a blank ("." and ".." among them).
bool IsNormalized(const std::u16string& path) {
  // The empty path is left to the long way through NormalizedPath, which also reports the climb
  // count for it.
  if (path.empty()) return false;
  std::size_t partStart = 0;
  // The loop runs one step past the end and pretends to find a backslash there, so the last name
  // is checked by the same lines as the others.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    const char16_t c = i < path.size() ? path[i] : u'\\';
    if (c == u'/') return false;
    if (c != u'\\') continue;
    // An empty name passes only after a final backslash. "C:\" is accepted this way, while "a\\b"
    // and anything beginning with a backslash are not.
    if (i == partStart) return i == path.size() && i > 0;
    const char16_t last = path[i - 1];
    if (last == u'.' || last == u' ') return false;
    partStart = i + 1;
  }
  return true;
}

}  // namespace

// Splits the path at either kind of slash, folds the parts as it goes and joins them with
// backslashes. A path already in that form is returned unchanged, which spares the splitting.
// climbed may be null; otherwise it receives how many ".." found nothing left to remove.
std::u16string NormalizedPath(const std::u16string& path, std::size_t* climbed) {
  if (IsNormalized(path)) {
    if (climbed != nullptr) *climbed = 0;
    return path;
  }
  std::vector<std::u16string> parts;
  std::u16string part;
  std::size_t above = 0;
  const bool endsInSeparator = !path.empty() && (path.back() == u'\\' || path.back() == u'/');
  const auto flush = [&]() {
    if (part == u"..") {
      // A drive ("C:") stays whatever climbs above it.
      if (!parts.empty() && !(parts.size() == 1 && parts[0].size() == 2 && parts[0][1] == u':')) {
        parts.pop_back();
      } else if (parts.empty()) {
        // For "a\..\..\b" the first ".." removes "a", the second finds no part and is counted, and
        // the result is "b" with a climb of 1. A ".." directly after a drive is dropped without
        // being counted.
        ++above;
      }
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    part.clear();
  };
  for (char16_t c : path) {
    if (c == u'\\' || c == u'/') {
      flush();
    } else {
      part += c;
    }
  }
  // The last name has no separator after it, so it has to be flushed by hand.
  flush();
  std::u16string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::u16string& p = parts[i];
    // A folder name made of periods alone, such as "...", is kept whole. As the last name it is
    // not spared and shrinks to nothing.
    const bool onlyPeriods = p.find_first_not_of(u'.') == std::u16string::npos;
    // With a separator at the end the last part counts as a folder too: "sub.\" gives "sub\", and
    // only one period is taken off.
    if (i + 1 < parts.size() || endsInSeparator) {
      // A folder's name loses one final period ("sub." is "sub").
      if (!onlyPeriods && p.back() == u'.') p.pop_back();
    } else {
      // The last name loses every final period and blank ("a.exe. ." is "a.exe").
      while (!p.empty() && (p.back() == u'.' || p.back() == u' ')) p.pop_back();
    }
    out += (i == 0 ? u"" : u"\\") + p;
  }
  if (endsInSeparator && !out.empty()) out += u'\\';
  // A network path keeps the two backslashes it begins with.
  const auto separator = [](char16_t c) { return c == u'\\' || c == u'/'; };
  // The split drops the empty names before the server, so "\\srv\share" has become "srv\share" by
  // now and needs its beginning back.
  if (path.size() >= 2 && separator(path[0]) && separator(path[1])) out = u"\\\\" + out;
  if (climbed != nullptr) *climbed = above;
  return out;
}

// Gives the form in which files, directories, links, programs and libraries are keyed. Texts
// written directly as keys, such as "kernel32.dll", must therefore be in small letters. The path
// is not joined to the current directory; whoever needs that calls FullPath first.
std::u16string FileKey(const std::u16string& path) {
  std::u16string key = NormalizedPath(path, nullptr);
  for (char16_t& c : key) {
    // Going through the capital first makes any two letters that share a capital end up as the
    // same character, which lowering each by itself would not ensure.
    const char16_t upper = CapitalOf(c);
    // The capital's small letter: names equal in capitals are equal here.
    if ((upper >= u'A' && upper <= u'Z') || (upper >= 0xC0 && upper <= 0xDE && upper != 0xD7)) {
      c = static_cast<char16_t>(upper + 0x20);
    } else {
      // The capital 0x178 has its small letter at 0xFF, outside the regular distance. All other
      // characters stay in capitals, which still makes equal names equal.
      c = upper == 0x178 ? static_cast<char16_t>(0xFF) : upper;
    }
  }
  return key;
}

void ClearMachine() {
  // The state is assigned over in place, so references obtained from Machine() stay good, while
  // pointers into its old contents, such as a parsed profile, do not.
  g_machine = MachineState{};
}

void ResetMachine() {
  ClearMachine();
  // Every level is listed by itself because adding a file does not create its folders, and both
  // the INI reader and AppendToFile insist on a known parent folder.
  for (const char16_t* dir : {u"C:", u"C:\\Patches", u"C:\\Users", u"C:\\Users\\u",
                              u"C:\\Users\\u\\Temp", u"C:\\Windows"}) {
    g_machine.directories.insert(FileKey(dir));
  }
  AddFile(u"C:\\Patches\\Launcher.exe", "MZ");
  g_machine.folderIdentities[u"c:\\patches"] = kPatchesIdentity;
  // The launcher runs, under its own image name.
  g_machine.processes = {u"Launcher.exe"};
}

// Replaces a file that is already there. Neither is the folder created nor are links followed, so
// the file must be named by its real folder for ReadFile to find it.
void AddFile(const std::u16string& path, const std::string& bytes) {
  g_machine.files.Put(FileKey(path), bytes);
}

void AddIni(const std::string& text) { AddFile(u"C:\\Patches\\Launcher.ini", text); }

std::shared_ptr<const IniProfile> AddIniFile(const std::u16string& path, const std::string& bytes,
                                             std::vector<IniLine>* lines) {
  AddFile(path, bytes);
  // The file must be put first: KeepIniParse notes the versions that stand at that moment. A read
  // that gives the path in the same spelling, under the same options, then takes this parse
  // without parsing again.
  KeepIniParse(path, g_machine.ini, IniParse(g_machine.ini, bytes, lines));
  // The caller shares ownership, so the profile outlives a later change of the cache.
  return g_machine.iniCache.profile;
}

// The profile has to be the parse of the bytes now lying at the path, made with these options.
// Nothing checks this, and a wrong one would be served until the file changes or another path is
// read.
void KeepIniParse(const std::u16string& path, const IniOptions& options,
                  std::shared_ptr<const IniProfile> profile) {
  const std::u16string key = FileKey(path);
  g_machine.iniCache = IniParseCache{path, key, g_machine.files.Version(key),
                                     g_machine.files.LastVersion(), options, std::move(profile)};
}

// ShellExecuteExW looks up the behaviour alone, under the same key; the file is there for the
// calls that ask about files.
void AddProgram(const std::u16string& path, ProgramBehaviour behaviour) {
  AddFile(path, "MZ");
  g_machine.programs[FileKey(path)] = std::move(behaviour);
}

// A missing file and an empty one both give an empty string.
std::string ReadFile(const std::u16string& path) {
  const std::string* bytes = g_machine.files.Find(Followed(FileKey(path)));
  return bytes == nullptr ? std::string() : *bytes;
}

std::string LogBytes() { return ReadFile(u"C:\\Users\\u\\Temp\\launcher.log"); }

std::vector<std::string> LogLines() {
  std::vector<std::string> lines;
  const std::string bytes = LogBytes();
  std::size_t from = 0;
  for (std::size_t at = bytes.find("\r\n"); at != std::string::npos;
       at = bytes.find("\r\n", from)) {
    lines.push_back(bytes.substr(from, at - from));
    from = at + 2;
  }
  // A rest without a line end is marked instead of being passed off as a line: "a\r\nb" gives "a"
  // and "b<no CR LF>". Bytes that end in CR LF add no empty last line.
  if (from < bytes.size()) lines.push_back(bytes.substr(from) + "<no CR LF>");
  return lines;
}

// Looks only at the last name, cut at its first period and without final blanks, so "C:\x\nul.txt"
// and "com1 .log" are both devices.
bool IsDeviceName(const std::u16string& path) {
  const std::size_t slash = path.find_last_of(u"\\/:");
  std::u16string name = path.substr(slash == std::u16string::npos ? 0 : slash + 1);
  name = Capitals(name.substr(0, name.find(u'.')));
  while (!name.empty() && name.back() == u' ') name.pop_back();
  if (name == u"CON" || name == u"PRN" || name == u"AUX" || name == u"NUL") return true;
  if (name.size() != 4 || (name.compare(0, 3, u"COM") != 0 && name.compare(0, 3, u"LPT") != 0)) {
    return false;
  }
  const char16_t digit = name[3];
  // The digits 1 to 9 count, and so do the superscript one, two and three. "COM0" is no device,
  // and "COM10" has already failed the length test.
  return (digit >= u'1' && digit <= u'9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

std::u16string U(const std::string& ascii) {
  std::u16string text;
  // Without the step through unsigned char a byte such as 0xE9 could be widened with its sign and
  // become 0xFFE9 instead of 0x00E9.
  for (char c : ascii) text += static_cast<char16_t>(static_cast<unsigned char>(c));
  return text;
}

std::string A(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out += c < 256 ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace sim

namespace platform {

using sim::g_machine;

HKEY HkeyLocalMachine() { return reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u)); }

std::uint32_t GetPrivateProfileStringW(const char16_t* section, const char16_t* key,
                                       const char16_t* defaultValue, char16_t* buffer,
                                       std::uint32_t size, const char16_t* path) {
  if (g_machine.listReads) {
    std::string& call = g_machine.calls.emplace_back();
    call.reserve(64);
    call += "GetPrivateProfileStringW:";
    sim::AppendA(call, section);
    call += ':';
    // A null key asks for the names of the section's keys, so it is recorded in a way that differs
    // from an empty key name.
    if (key != nullptr) {
      sim::AppendA(call, key);
    } else {
      call += "<keys>";
    }
  }
  // IniProfileAt gives null for a path that cannot be opened, and that null is passed on for
  // IniGetString to answer.
  return sim::IniGetString(sim::IniProfileAt(path), section, key, defaultValue, buffer, size);
}

std::uint32_t GetPrivateProfileSectionW(const char16_t* section, char16_t* buffer,
                                        std::uint32_t size, const char16_t* path) {
  if (g_machine.listReads) {
    g_machine.calls.push_back("GetPrivateProfileSectionW:" + sim::A(sim::Text(section)));
  }
  return sim::IniGetSection(sim::IniProfileAt(path), section, buffer, size);
}

std::int32_t RegOpenKeyExW(HKEY root, const char16_t* subKey, std::uint32_t options,
                           std::uint32_t samDesired, HKEY* result) {
  // Recorded before any check, so refused and unsuccessful opens are listed as well.
  g_machine.registryOpens.push_back({sim::Text(subKey), samDesired});
  *result = nullptr;
  if (root != HkeyLocalMachine() || options != 0) return 87;  // ERROR_INVALID_PARAMETER
  // A 32-bit Intel machine has a single registry, kept in registry32, and there the view flags are
  // not looked at. Elsewhere the process's own width picks the view unless a flag asks for the
  // other one.
  const bool views = g_machine.nativeArchitecture != PROCESSOR_ARCHITECTURE_INTEL;
  bool use64 = false;
  if (views) {
    use64 = g_machine.process64;
    if (samDesired & KEY_WOW64_64KEY) use64 = true;
    if (samDesired & KEY_WOW64_32KEY) use64 = false;
  }
  const std::set<std::u16string>& view = use64 ? g_machine.registry64 : g_machine.registry32;
  const std::u16string wanted = sim::Key(sim::Text(subKey));
  for (const std::u16string& k : view) {
    // The sets hold names as they were written, so both sides are put in capitals for each
    // comparison.
    if (sim::Key(k) == wanted) {
      *result = reinterpret_cast<HKEY>(g_machine.nextHandle++);
      // The handle is counted but not entered in openKeys, so RegSetValueExW refuses it with 6;
      // only a handle from RegCreateKeyExW can be written through.
      ++g_machine.openRegistryKeys;
      return ERROR_SUCCESS;
    }
  }
  return 2;  // ERROR_FILE_NOT_FOUND
}

std::int32_t RegCreateKeyExW(HKEY root, const char16_t* subKey, std::uint32_t samDesired,
                             HKEY* result) {
  g_machine.calls.push_back("RegCreateKeyExW:" + sim::A(sim::Text(subKey)));
  *result = nullptr;
  if (root != HkeyLocalMachine()) return 87;
  if (g_machine.registryWriteDenied) return 5;  // ERROR_ACCESS_DENIED
  const bool use64 = g_machine.nativeArchitecture != PROCESSOR_ARCHITECTURE_INTEL &&
                     ((samDesired & KEY_WOW64_64KEY) != 0 ||
                      (g_machine.process64 && (samDesired & KEY_WOW64_32KEY) == 0));
  // The prefix keeps the two views apart in one map, so the same key made in both has two entries.
  std::u16string name = (use64 ? u"64:" : u"32:") + sim::Text(subKey);
  // A key that exists under another case of its name is opened, and keeps
  // the name it was made with.
  for (const auto& [written, values] : g_machine.writtenKeys) {
    if (sim::SameIgnoringCase(written, name)) name = written;
  }
  // Naming the entry creates it, so a key that never receives a value is still seen to have been
  // made.
  g_machine.writtenKeys[name];
  const auto handle = g_machine.nextHandle++;
  g_machine.openKeys[handle] = name;
  ++g_machine.openRegistryKeys;
  *result = reinterpret_cast<HKEY>(handle);
  return ERROR_SUCCESS;
}

std::int32_t RegSetValueExW(HKEY key, const char16_t* valueName, std::uint32_t type,
                            const void* data, std::uint32_t size) {
  const auto open = g_machine.openKeys.find(reinterpret_cast<std::uintptr_t>(key));
  if (open == g_machine.openKeys.end()) return 6;
  // A value of the same name in another case is replaced, under its first name.
  auto& values = g_machine.writtenKeys[open->second];
  std::u16string name = sim::Text(valueName);
  for (const auto& [written, value] : values) {
    if (sim::SameIgnoringCase(written, name)) name = written;
  }
  // The bytes are kept exactly as counted by size, with any closing zero the caller included.
  values[name] = {type, std::string(static_cast<const char*>(data), size)};
  return ERROR_SUCCESS;
}

// Erasing does nothing for a handle from RegOpenKeyExW, which is not in openKeys, but the count
// drops for both kinds, so that it balances the opens of both.
std::int32_t RegCloseKey(HKEY key) {
  if (key == nullptr) return 6;  // ERROR_INVALID_HANDLE
  g_machine.openKeys.erase(reinterpret_cast<std::uintptr_t>(key));
  --g_machine.openRegistryKeys;
  return ERROR_SUCCESS;
}

HWND FindWindowW(const char16_t* className, const char16_t* windowName) {
  // Only the class is recorded when one is given, even if a title was asked for too.
  g_machine.windowQueries.push_back(className != nullptr ? u"class:" + sim::Text(className)
                                                         : u"title:" + sim::Text(windowName));
  for (const sim::Window& window : g_machine.windows) {
    // Class and title compare without regard to case, as Windows compares them.
    const bool classMatches =
        className == nullptr || sim::SameIgnoringCase(window.className, className);
    const bool titleMatches =
        windowName == nullptr || sim::SameIgnoringCase(window.title, windowName);
    // Every window shares one handle: callers can tell found from not found, but not one window
    // from another. With both names null the first window matches.
    if (classMatches && titleMatches) return reinterpret_cast<HWND>(0x2000);
  }
  return nullptr;
}

std::int32_t PeekMessageW(MSG* msg, HWND window, std::uint32_t filterMin,
                          std::uint32_t filterMax, std::uint32_t removeFlags) {
  // Only a request for any message of any window, with removal, takes one. Any other form answers
  // 0 and leaves the pending count as it is.
  const bool taken = window == nullptr && filterMin == 0 && filterMax == 0 &&
                     removeFlags == PM_REMOVE && g_machine.pendingMessages > 0;
  if (taken) {
    --g_machine.pendingMessages;
    std::memset(msg->storage, 0, sizeof(msg->storage));
  }
  g_machine.calls.push_back(taken ? "PeekMessageW:1" : "PeekMessageW:0");
  return taken ? 1 : 0;
}

std::int32_t TranslateMessage(const MSG*) {
  g_machine.calls.push_back("TranslateMessage");
  return 0;
}

std::intptr_t DispatchMessageW(const MSG*) {
  g_machine.calls.push_back("DispatchMessageW");
  ++g_machine.messagesDispatched;
  return 0;
}

std::int32_t ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  g_machine.calls.push_back("ShellExecuteExW");
  // The launch is recorded before anything can refuse it, so back() stays this launch for the
  // lines below.
  g_machine.launches.push_back({info->fMask, info->hwnd != nullptr, sim::Text(info->lpVerb),
                                sim::Text(info->lpFile), sim::Text(info->lpParameters),
                                info->lpParameters != nullptr, info->lpDirectory != nullptr,
                                info->nShow});
  // The current folder as Windows names it: a drive's root keeps its
  // backslash ("C:\\"), any other folder has none.
  std::u16string inherited = g_machine.currentDirectory;
  if (inherited.size() == 2 && inherited[1] == u':') inherited += u'\\';
  // The record keeps both facts: whether a directory was given, and the folder the program would
  // start in.
  g_machine.launches.back().directory =
      info->lpDirectory != nullptr ? sim::Text(info->lpDirectory) : inherited;
  // Cleared at once, so that no failing path, nor a start without a process, leaves the caller an
  // old handle.
  info->hProcess = nullptr;
  // A device is no program; and the shell hands CreateProcessW the quoted
  // program, a blank and the parameters, which must fit its limit.
  const std::u16string file = sim::Text(info->lpFile);
  // The 3 stands for two quotes and a blank, and the closing zero is added in the comparison: a
  // name of 10 and parameters of 5 make 18 and need room for 19.
  const std::size_t length = file.size() + 3 + sim::Text(info->lpParameters).size();
  const std::uint32_t refused = sim::IsDeviceName(file)                ? 2u    // ERROR_FILE_NOT_FOUND
                                : length + 1 > sim::kCommandLineLimit ? 206u  // ERROR_FILENAME_EXCED_RANGE
                                                                      : 0u;
  if (refused != 0) {
    if ((info->fMask & SEE_MASK_FLAG_NO_UI) == 0) {
      // The shell's own error box, unless the request asks it to keep quiet.
      sim::Box box{refused == 2 ? u"Windows cannot find '" + file +
                                      u"'. Make sure you typed the name correctly, and then try "
                                      u"again."
                                : std::u16string(u"The filename or extension is too long."),
                   file, MB_OK | 0x10u, false};
      box.result = IDOK;
      box.byShell = true;
      g_machine.boxes.push_back(box);
    }
    g_machine.launches.back().refused = true;
    g_machine.launches.back().refusedError = refused;
    g_machine.lastError = refused;
    return 0;
  }
  const auto it = g_machine.programs.find(sim::FileKey(file));
  // A copy, so a started process keeps its behaviour even if the programs are changed while it
  // runs. A program nobody described gets the default behaviour, whether or not a file of that
  // name exists.
  const sim::ProgramBehaviour behaviour =
      it == g_machine.programs.end() ? sim::ProgramBehaviour{} : it->second;
  if (behaviour.startFails) {
    if (!behaviour.shellErrorText.empty() && (info->fMask & SEE_MASK_FLAG_NO_UI) == 0) {
      // The request does not ask the shell to keep quiet.
      sim::Box box{behaviour.shellErrorText, sim::Text(info->lpFile), MB_OK | 0x10u, false};
      box.result = IDOK;
      box.byShell = true;
      g_machine.boxes.push_back(box);
    }
    g_machine.lastError = behaviour.startError;
    return 0;
  }
  // The start succeeds but hProcess stays null, so a caller must test the handle before it waits
  // on it.
  if (behaviour.startsNoProcess) return 1;
  const auto handle = g_machine.nextHandle++;
  g_machine.startedProcesses[handle] = {behaviour, behaviour.waitsBeforeExit, false};
  ++g_machine.openProcessHandles;
  info->hProcess = reinterpret_cast<HANDLE>(handle);
  return 1;
}

std::uint32_t WaitForSingleObject(HANDLE handle, std::uint32_t milliseconds) {
  g_machine.calls.push_back("WaitForSingleObject:" + std::to_string(milliseconds));
  ++g_machine.waits;
  // Each wait brings in a fresh batch of messages, before the handle is even looked at;
  // PeekMessageW then takes them one at a time.
  g_machine.pendingMessages += g_machine.queuedMessages;
  const auto it = g_machine.startedProcesses.find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == g_machine.startedProcesses.end()) {
    g_machine.lastError = 6;
    return WAIT_FAILED;
  }
  // This refers to the entry in the map, so the callback below must not close the handle it is
  // called for.
  sim::MachineState::Process& process = it->second;
  if (!process.callbackDone) {
    // Set before the call, so a callback that itself waits on the same handle is not run a second
    // time.
    process.callbackDone = true;
    if (process.behaviour.whileRunning) process.behaviour.whileRunning();
  }
  if (process.behaviour.waitFails) {
    g_machine.lastError = 6;
    return WAIT_FAILED;
  }
  // Each timeout moves the clock by the whole wait. With two waits left and 500 milliseconds each,
  // two calls time out and add 1000 ticks, and the third reports the end of the process.
  if (process.waitsLeft > 0) {
    --process.waitsLeft;
    g_machine.tickCount += milliseconds;
    return WAIT_TIMEOUT;
  }
  return WAIT_OBJECT_0;
}

// While waits are left the answer is 259, the code Windows gives for a process still running. Only
// WaitForSingleObject uses them up, so asking again without waiting never sees the process end.
std::int32_t GetExitCodeProcess(HANDLE process, std::uint32_t* exitCode) {
  g_machine.calls.push_back("GetExitCodeProcess");
  const auto it = g_machine.startedProcesses.find(reinterpret_cast<std::uintptr_t>(process));
  if (it == g_machine.startedProcesses.end() || it->second.behaviour.exitCodeUnreadable) {
    g_machine.lastError = 5;
    return 0;
  }
  *exitCode = it->second.waitsLeft > 0 ? 259u : it->second.behaviour.exitCode;
  return 1;
}

std::int32_t CloseHandle(HANDLE handle) {
  g_machine.calls.push_back("CloseHandle");
  // Snapshots and processes draw their handles from one counter, so a handle is in at most one of
  // the two maps. Only a process lowers the open count, and a handle in neither, such as one
  // closed already, gives 0.
  if (g_machine.snapshots.erase(reinterpret_cast<std::uintptr_t>(handle)) != 0) return 1;
  if (g_machine.startedProcesses.erase(reinterpret_cast<std::uintptr_t>(handle)) == 0) return 0;
  --g_machine.openProcessHandles;
  return 1;
}

std::uint32_t GetLastError() { return g_machine.lastError; }

HANDLE CreateToolhelp32Snapshot(std::uint32_t flags, std::uint32_t) {
  g_machine.calls.push_back("CreateToolhelp32Snapshot");
  if (flags != TH32CS_SNAPPROCESS) return nullptr;
  const auto handle = g_machine.nextHandle++;
  g_machine.snapshots[handle] = 0;
  return reinterpret_cast<HANDLE>(handle);
}

// The snapshot holds just a position; the names are read from the machine's present list, so a
// change of that list shows in a walk already begun. The caller must set dwSize, and a wrong size
// does not use up an entry.
std::int32_t Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry) {
  const auto it = g_machine.snapshots.find(reinterpret_cast<std::uintptr_t>(snapshot));
  if (it == g_machine.snapshots.end() || it->second >= g_machine.processes.size()) return 0;
  if (entry->dwSize != sizeof(PROCESSENTRY32W)) return 0;
  sim::CopyOut(g_machine.processes[it->second++], entry->szExeFile, MAX_PATH);
  return 1;
}

std::int32_t Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry) {
  const auto it = g_machine.snapshots.find(reinterpret_cast<std::uintptr_t>(snapshot));
  if (it == g_machine.snapshots.end()) return 0;
  it->second = 0;
  return Process32NextW(snapshot, entry);
}

void Sleep(std::uint32_t milliseconds) {
  g_machine.calls.push_back("Sleep:" + std::to_string(milliseconds));
  g_machine.sleptMilliseconds += milliseconds;
  g_machine.tickCount += milliseconds;
  // Called after the clocks have moved, with the total slept so far rather than this one sleep, so
  // the callback can change the machine once a chosen time is reached.
  if (g_machine.whileSleeping) g_machine.whileSleeping(g_machine.sleptMilliseconds);
}

const char16_t* GetCommandLineW() { return g_machine.commandLine.c_str(); }

void GetSystemTime(SYSTEMTIME* time) { *time = g_machine.systemTime; }

std::uint32_t GetTickCount() { return g_machine.tickCount; }

std::uint32_t GetCurrentProcessId() { return g_machine.processId; }

std::uint32_t GetModuleFileNameW(HMODULE, char16_t* buffer, std::uint32_t size) {
  // The failing form returns 0 and leaves both the buffer and the last error untouched.
  if (g_machine.moduleFileNameFails) return 0;
  return sim::CopyOut(g_machine.modulePath, buffer, size);
}

std::uint32_t GetTempPathW(std::uint32_t size, char16_t* buffer) {
  if (g_machine.tempPathFails) return 0;
  return sim::CopyOut(g_machine.tempPath, buffer, size);
}

std::uint32_t GetWindowsDirectoryW(char16_t* buffer, std::uint32_t size) {
  if (g_machine.windowsDirectoryFails) return 0;
  return sim::CopyOut(g_machine.windowsDirectory, buffer, size);
}

std::uint32_t GetFileAttributesW(const char16_t* path) {
  // A device answers in any folder, as a file would.
  if (sim::IsDeviceName(sim::Text(path))) return 0x20;  // FILE_ATTRIBUTE_ARCHIVE
  const std::u16string key = sim::FileKey(sim::Text(path));
  if (g_machine.directories.count(key) != 0) return 0x10;  // FILE_ATTRIBUTE_DIRECTORY
  if (g_machine.files.Contains(key)) return 0x80;        // FILE_ATTRIBUTE_NORMAL
  return INVALID_FILE_ATTRIBUTES;
}

bool AppendToFile(const char16_t* path, const std::string& bytes, std::uint32_t flags) {
  // A run appends every line to the same path: its full form and its key are
  // worked out once for it.
  sim::AppendPath& cached = g_machine.appendPath;
  // Compares without building a string. The kept text holds no zero, so a shorter path differs at
  // its own closing zero and is never read beyond it.
  const auto sameAsGiven = [&cached](const char16_t* text) {
    const char16_t* p = text != nullptr ? text : u"";
    for (char16_t c : cached.given) {
      if (*p++ != c) return false;
    }
    return *p == u'\0';
  };
  // The current directory belongs to the question: the same relative path means another file once
  // it changes.
  if (cached.full.empty() || !sameAsGiven(path) ||
      cached.directory != g_machine.currentDirectory) {
    cached.given = sim::Text(path);
    cached.directory = g_machine.currentDirectory;
    cached.full = sim::FullPath(cached.given);
    cached.key = sim::FileKey(cached.full);
  }
  // Every attempt is listed, as not written at first; the mark is set only after all refusals
  // below have been passed.
  g_machine.appends.push_back({cached.full, bytes, false});
  // Links on the way to the folder are followed (unless asked not to); the
  // file itself must be no link, neither symbolic nor hard.
  const std::u16string& lower = cached.key;
  const std::size_t slash = lower.rfind(u'\\');
  // A path that ends in a backslash (a drive's root among them) has no file
  // part: there is nothing to open; nor is there a file of a device's name.
  if (slash == std::u16string::npos || slash + 1 == lower.size() || sim::IsDeviceName(lower)) {
    return false;
  }
  std::u16string key = sim::Followed(lower.substr(0, slash));  // the folder, first
  if (g_machine.directories.count(key) == 0) return false;
  // A folder key that differs from the one given means that a link was followed on the way.
  if ((flags & kAppendNoFolderLinks) != 0 && key != lower.substr(0, slash)) return false;
  // The backslash comes along with the name: folder "d:\real" and "\a.log" make "d:\real\a.log".
  // The name is added after the links were followed, so that a link at the file itself is seen and
  // refused below.
  key.append(lower, slash, std::u16string::npos);
  if (g_machine.directories.count(key) != 0 || g_machine.readOnlyFiles.count(key) != 0 ||
      g_machine.links.count(key) != 0 || g_machine.hardLinkedFiles.count(key) != 0) {
    return false;
  }
  if ((flags & kAppendOnlyNew) != 0 && g_machine.files.Contains(key)) return false;
  g_machine.appends.back().written = true;
  // Change creates the file and raises its version, so it may be called only when nothing can
  // refuse the write any more.
  std::string& file = g_machine.files.Change(key);
  // One closing 0x1A, the old end-of-file character, is taken off so that the new bytes do not
  // land behind it.
  if (!file.empty() && file.back() == '\x1A') file.pop_back();
  file += bytes;
  return true;
}

void CreateFolders(const char16_t* path) {
  const std::u16string full = sim::FullPath(sim::Text(path));
  // From the first folder below the drive (or the share) on; a link or a
  // file on the way stops it.
  std::size_t at = full.compare(0, 2, u"\\\\") == 0 ? full.find(u'\\', full.find(u'\\', 2) + 1) : 2;
  // A folder is made at each further backslash, so the part after the last one is not:
  // "C:\a\b\x.log" creates "C:\a" and "C:\a\b". Folders made before a link or a file stops the
  // loop remain.
  while (at != std::u16string::npos && (at = full.find(u'\\', at + 1)) != std::u16string::npos) {
    const std::u16string key = sim::FileKey(full.substr(0, at));
    if (g_machine.links.count(key) != 0 || g_machine.files.Contains(key)) return;
    g_machine.directories.insert(key);
  }
}

bool GetFolderIdentity(const char16_t* path, FileIdentity* identity) {
  std::u16string folder = sim::Text(path);
  while (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  // Following the links gives a link and its target the same identity. Folder keys carry no final
  // backslash, which is why those were taken off first.
  const std::u16string key = sim::Followed(sim::FileKey(folder));
  const auto found = g_machine.folderIdentities.find(key);
  if (g_machine.directories.count(key) == 0 || found == g_machine.folderIdentities.end()) {
    return false;
  }
  *identity = found->second;
  return true;
}

namespace {

HMODULE LoadLibraryAt(const std::u16string& name) {
  const std::u16string key = sim::FileKey(name);
  if (key == u"kernel32.dll") {
    if (g_machine.kernel32LoadFails) {
      g_machine.lastError = 126;  // ERROR_MOD_NOT_FOUND
      return nullptr;
    }
    ++g_machine.loadedModules[key];
    return reinterpret_cast<HMODULE>(sim::kKernel32);
  }
  const auto it = g_machine.libraries.find(key);
  // A library the machine does not know gives 126, and one that is known but marked as not
  // loadable gives 193. Both leave the counts alone.
  if (it == g_machine.libraries.end() || !it->second.loadable) {
    g_machine.lastError = it == g_machine.libraries.end() ? 126 : 193;  // ERROR_BAD_EXE_FORMAT
    return nullptr;
  }
  // A module loaded again keeps its handle, as on Windows.
  for (const auto& [handle, loaded] : g_machine.libraryHandles) {
    // Only the count goes up here, so each load needs its own FreeLibrary before the handle goes
    // away.
    if (loaded == key) {
      ++g_machine.loadedModules[key];
      return reinterpret_cast<HMODULE>(handle);
    }
  }
  const auto handle = g_machine.nextHandle++;
  g_machine.libraryHandles[handle] = key;
  ++g_machine.loadedModules[key];
  return reinterpret_cast<HMODULE>(handle);
}

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

}  // namespace

std::int32_t SetDefaultDllDirectories(std::uint32_t directoryFlags) {
  g_machine.calls.push_back("SetDefaultDllDirectories:" + Hex(directoryFlags));
  if (g_machine.noSetDefaultDllDirectories) {
    g_machine.lastError = 127;  // ERROR_PROC_NOT_FOUND
    return 0;
  }
  g_machine.defaultDllDirectories = directoryFlags;
  return 1;
}

HMODULE LoadLibraryW(const char16_t* fileName) {
  const std::u16string name = sim::Text(fileName);
  g_machine.calls.push_back("LoadLibraryW:" + sim::A(name));
  return LoadLibraryAt(name);
}

HMODULE LoadLibraryExW(const char16_t* fileName, HANDLE file, std::uint32_t flags) {
  const std::u16string name = sim::Text(fileName);
  g_machine.calls.push_back("LoadLibraryExW:" + sim::A(name) + ":" + Hex(flags));
  constexpr std::uint32_t kSearchFlags = 0x1F00;  // LOAD_LIBRARY_SEARCH_*
  // The file argument must be null. Where the search flags are unsupported, any single one of them
  // fails the call: 0x800 is refused, while 0x8 lies outside the mask and passes.
  if (file != nullptr || (g_machine.dllSearchFlagsUnsupported && (flags & kSearchFlags) != 0)) {
    g_machine.lastError = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  return LoadLibraryAt(name);
}

FARPROC GetProcAddress(HMODULE module, const char* procName) {
  g_machine.calls.push_back(std::string("GetProcAddress:") + procName);
  const auto handle = reinterpret_cast<std::uintptr_t>(module);
  if (handle == sim::kKernel32) {
    if (std::strcmp(procName, "GetNativeSystemInfo") == 0 && !g_machine.noGetNativeSystemInfo) {
      return reinterpret_cast<FARPROC>(&sim::FakeGetNativeSystemInfo);
    }
    return nullptr;
  }
  const auto lib = g_machine.libraryHandles.find(handle);
  if (lib == g_machine.libraryHandles.end()) return nullptr;
  const sim::UtilLibrary& util = g_machine.libraries[lib->second];
  // Set before the names are compared, so even a request for an export that is not there makes
  // this library the one the fake exports answer for.
  g_machine.currentUtil = lib->second;
  if (std::strcmp(procName, kUtilIsRunningExport) == 0 && util.exportsIsRunning) {
    return reinterpret_cast<FARPROC>(&sim::FakeIsRunInsofHL);
  }
  if (std::strcmp(procName, kUtilTerminateExport) == 0 && util.exportsTerminate) {
    return reinterpret_cast<FARPROC>(&sim::FakeTerminateHL);
  }
  return nullptr;
}

std::int32_t FreeLibrary(HMODULE module) {
  const auto handle = reinterpret_cast<std::uintptr_t>(module);
  std::u16string key;
  if (handle == sim::kKernel32) {
    key = u"kernel32.dll";
  } else {
    const auto lib = g_machine.libraryHandles.find(handle);
    if (lib == g_machine.libraryHandles.end()) return 0;
    key = lib->second;
  }
  // The count is kept by name, for kernel32 too, so freeing a module more often than it was loaded
  // gives 0.
  const auto count = g_machine.loadedModules.find(key);
  if (count == g_machine.loadedModules.end()) return 0;
  if (--count->second == 0) {
    g_machine.loadedModules.erase(count);
    // Once the last load is undone the handle is forgotten, and loading the library again gives a
    // new one.
    if (handle != sim::kKernel32) g_machine.libraryHandles.erase(handle);
  }
  return 1;
}

HANDLE CreateMutexW(const void* attributes, std::int32_t, const char16_t* name) {
  const std::u16string text = sim::Text(name);
  g_machine.calls.push_back("CreateMutexW:" + sim::A(text));
  g_machine.mutexNames.push_back(text);
  if (attributes != nullptr) {
    g_machine.lastError = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  if (g_machine.globalMutexDenied && text.compare(0, 7, u"Global\\") == 0) {
    g_machine.lastError = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  // An existing mutex still yields a handle, so only the last error tells the two cases apart. It
  // is set to 0 otherwise, or an error left by an earlier call could be taken for
  // ERROR_ALREADY_EXISTS. Only names listed in heldMutexes count as existing; creating one here
  // does not add it.
  g_machine.lastError = g_machine.heldMutexes.count(text) != 0 ? ERROR_ALREADY_EXISTS : 0;
  return reinterpret_cast<HANDLE>(g_machine.nextHandle++);
}

std::int32_t LCMapStringW(std::uint32_t locale, std::uint32_t mapFlags, const char16_t* source,
                          std::int32_t sourceLength, char16_t* destination,
                          std::int32_t destinationLength) {
  // Only capitals in the invariant locale, with an explicit length, are answered. A length below
  // zero, with which Windows lets a caller ask for a text up to its zero, is refused.
  if (locale != LOCALE_INVARIANT || mapFlags != LCMAP_UPPERCASE || source == nullptr ||
      sourceLength < 0 || destination == nullptr || destinationLength < sourceLength) {
    g_machine.lastError = ERROR_INVALID_PARAMETER;
    return 0;
  }
  // One character gives one character, so the result is as long as the source, and no closing zero
  // is added.
  for (std::int32_t i = 0; i < sourceLength; ++i) destination[i] = sim::CapitalOf(source[i]);
  return sourceLength;
}

std::int32_t MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption,
                         std::uint32_t type) {
  g_machine.calls.push_back("MessageBoxW");
  g_machine.boxes.push_back({sim::Text(text), sim::Text(caption), type, owner != nullptr});
  g_machine.boxes.back().captionPresent = caption != nullptr;
  std::int32_t answer = IDOK;
  // The low four bits of the type choose the buttons. Only an OK/Cancel box takes a prepared
  // answer, in order, and it counts as cancelled when none is left; other boxes answer OK and use
  // none up.
  if ((type & 0xF) == MB_OKCANCEL) {
    answer = IDCANCEL;
    if (!g_machine.boxAnswers.empty()) {
      answer = g_machine.boxAnswers.front();
      g_machine.boxAnswers.pop_front();
    }
  }
  g_machine.boxes.back().result = answer;
  return answer;
}

bool Is64BitProcess() { return g_machine.process64; }

}  // namespace platform
