/*
 * Turns the INI text of a simulated machine into a MachineDescription, or into one error with the
 * line it belongs to. The bytes are first brought to UTF-16 with a byte-order mark; a scan of the
 * lines then checks the headers and notes where entries lie, and after that the INI reader
 * delivers the entries section by section. Scan and reader must agree on what an entry is, since
 * line numbers come from the one and names and values from the other. Sections are converted in a
 * fixed order, and the first problem ends the work with false.
 */
#include "checker/preview/machine_description.h"

#include <map>

#include "checker/bundle/bundle.h"
#include "platform/sim/sim_ini.h"
#include "platform/tool_files.h"
#include "support/text.h"

namespace {

// Control characters of a message (a NUL of a file read in the wrong
// encoding, a terminal's escape) shown as \xNN, so that a message is one
// line of plain text wherever it is printed.
std::string PrintableMessage(const std::string& message) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : message) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged, which keeps UTF-8 sequences whole. The byte 0x1B splits
    // into the digits 1 and 11 and so comes out as \x1B.
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kDigits[byte >> 4];
      out += kDigits[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}
// The description is read as Wine's reader reads: a byte-order mark of
// UTF-8 or UTF-16 decodes it, a header ends at its last "]".
const sim::IniOptions kDescriptionReader{sim::IniDialect::kWine, 1252};

// 0x1A is the end-of-file mark of old DOS text. Counting it as blank makes a last line that holds
// nothing else an empty line instead of an entry.
bool IsBlank(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x1A;
}

// Text of blanks alone gives an empty string: start runs up to end, and the second loop then has
// nothing to do.
std::u16string Trim(const std::u16string& text) {
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && IsBlank(text[start])) ++start;
  while (end > start && IsBlank(text[end - 1])) --end;
  return text.substr(start, end - start);
}

// Changes a to z and leaves other letters alone, so names that differ in the case of an accented
// letter stay different. The results are map keys here, so a look-up has to go through this
// function too.
std::u16string Upper(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  }
  return text;
}

bool Same(const std::u16string& a, const char16_t* b) {
  return Upper(a) == Upper(b);
}

// A value loses a comment that a ";" after a blank begins, and the blanks
// around what is left.
std::u16string WithoutComment(const std::u16string& value) {
  // The search starts at 1 because a ";" counts only with a blank before it. "64 ; note" is cut at
  // index 3 and trimmed to "64", while "a;b" stays whole.
  for (std::size_t i = 1; i < value.size(); ++i) {
    if (value[i] == u';' && IsBlank(value[i - 1])) return Trim(value.substr(0, i));
  }
  return Trim(value);
}

// Run converts the sections in this order, not in the file's, so with two bad values the one in
// the earlier section here is reported. A new section needs its name here, a branch in Take and a
// place in the "unknown section" message.
const char16_t* const kSections[] = {u"Machine",   u"Installed", u"Windows",      u"Util",
                                     u"ExitCodes", u"Answers",   u"Associations", u"Processes",
                                     u"Folders",   u"Files"};

// Where the lines of a section lie: its header's line and the line of each
// entry the reader lists, in the reader's order.
struct SectionLines {
  int header = 0;
  std::vector<int> entries;
};

// One entry as ReadSection delivers it. hasValue tells "NAME", which Run refuses, from "NAME=",
// whose value is empty but given.
struct Entry {
  int line;
  std::u16string name;
  bool hasValue;
  std::u16string value;
};

class Parser {
 public:
  Parser(const std::string& bytes, const std::string& baseFolder, MachineDescription* out,
         DescriptionError* error)
      : bytes_(bytes), baseFolder_(baseFolder), out_(out), error_(error) {}

  bool Run() {
    if (!ScanLines()) return false;
    // ScanLines has filled sections_ by now. A section the file leaves out is skipped, so its
    // fields keep the defaults of MachineDescription.
    for (const char16_t* name : kSections) {
      const auto found = sections_.find(Upper(name));
      if (found == sections_.end()) continue;
      const std::vector<Entry> entries = ReadSection(name, found->second);
      for (const Entry& entry : entries) {
        // These two checks stand before Take, which relies on them: its branches use the value
        // without asking hasValue, and some look at the first character of the name.
        if (!entry.hasValue)
          return Fail(entry.line, "\"" + Utf8(entry.name) + "\" has no value (write NAME=VALUE)");
        if (entry.name.empty()) return Fail(entry.line, "an entry without a name");
      }
      if (!Take(name, found->second, entries)) return false;
    }
    return true;
  }

 private:
  // Returns false so that a caller can report and leave in one statement. Messages quote text from
  // the file, hence the pass through PrintableMessage.
  bool Fail(int line, const std::string& message) {
    error_->line = line;
    error_->message = PrintableMessage(message);
    return false;
  }

  // Section headers, checked against the known names; and the line of each
  // entry, following the reader's rules for what it lists.
  bool ScanLines() {
    // Decoded with the same options that ReadSection gives the reader, so both see the same
    // characters and the same line breaks.
    const std::u16string text = sim::IniText(kDescriptionReader, bytes_);
    std::size_t next = 0;
    int lineNumber = 0;
    SectionLines* current = nullptr;
    bool inSection = false;
    bool lastNameEmpty = false;
    // A last line without a line end is still handled, and a line end at the very end of the text
    // adds no further line.
    while (next < text.size()) {
      const std::size_t start = next;
      while (next < text.size() && text[next] != u'\n' && text[next] != u'\r') ++next;
      const std::u16string line = Trim(text.substr(start, next - start));
      // CR LF is one line end; CR and LF alone are one each, as for the reader.
      if (next < text.size()) {
        if (text[next] == u'\r' && next + 1 < text.size() && text[next + 1] == u'\n') ++next;
        ++next;
      }
      ++lineNumber;
      if (line.empty()) continue;
      // The last "]" closes the header, so "[Util] ; see [2]" has the name "Util] ; see [2" and
      // fails as an unknown section. A line that begins with "[" but has no "]" goes on below as
      // an entry.
      const std::size_t close = line.rfind(u']');
      if (line[0] == u'[' && close != std::u16string::npos && close > 0) {
        const std::u16string name = Trim(line.substr(1, close - 1));
        bool known = false;
        for (const char16_t* section : kSections) known = known || Same(name, section);
        if (!known) {
          return Fail(lineNumber, "unknown section [" + Utf8(name) +
                                      "] (known: Machine, Installed, Windows, Util, ExitCodes, "
                                      "Answers, Associations, Processes, Folders, Files)");
        }
        // One SectionLines holds one header and one run of entries, so a second header of the same
        // name, in whatever case of its ASCII letters, has no place to go.
        if (sections_.count(Upper(name)) != 0) {
          return Fail(lineNumber,
                      "section [" + Utf8(name) + "] is written twice; write each section once");
        }
        // The pointer stays valid while later sections are added, because a std::map does not move
        // its elements.
        current = &sections_[Upper(name)];
        current->header = lineNumber;
        inSection = true;
        lastNameEmpty = false;
        continue;
      }
      if (line[0] == u';') continue;
      if (!inSection) return Fail(lineNumber, "a line outside any section");
      const bool emptyName = line[0] == u'=';
      // Of several "=..." lines in a row only the first gets a line number. Empty lines and
      // comments between them do not break the row, since they leave the loop before lastNameEmpty
      // is touched; a named entry or a header does.
      if (emptyName && lastNameEmpty) continue;  // the reader drops it
      lastNameEmpty = emptyName;
      current->entries.push_back(lineNumber);
    }
    return true;
  }

  std::vector<Entry> ReadSection(const char16_t* name, const SectionLines& lines) {
    // The text is UTF-16, two bytes to a unit, so a buffer of as many units as the text has bytes
    // is larger than the whole text and leaves room for the terminators.
    std::vector<char16_t> buffer(bytes_.size() + 16);
    const std::uint32_t count =
        sim::IniGetSection(kDescriptionReader, &bytes_, name, buffer.data(), static_cast<std::uint32_t>(buffer.size()));
    std::vector<Entry> entries;
    std::u16string item;
    // The reader's result is a run of items, each closed by a NUL. A NUL within count closes an
    // entry even when nothing was collected before it.
    for (std::uint32_t i = 0; i < count; ++i) {
      if (buffer[i] != u'\0') {
        item += buffer[i];
        continue;
      }
      Entry entry{0, {}, false, {}};
      // The first "=" divides name and value: "a=b=c" gives the name "a" and the value "b=c".
      // Without one, substr(0, npos) takes the whole item as the name.
      const std::size_t equals = item.find(u'=');
      entry.name = Trim(item.substr(0, equals));
      if (equals != std::u16string::npos) {
        entry.hasValue = true;
        entry.value = WithoutComment(item.substr(equals + 1));
      }
      entries.push_back(entry);
      item.clear();
    }
    // The two lists are paired by position, which holds only if they are equally long. Otherwise
    // the entries get the header's line, which is less exact but still names the right section.
    const bool linesFit = lines.entries.size() == entries.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      entries[i].line = linesFit ? lines.entries[i] : lines.header;
    }
    return entries;
  }

  // Converts one section into its fields of the description. The name comes from kSections, so
  // exact comparison is enough however the file spells it. What earlier entries stored stays in
  // the description when a later one fails.
  bool Take(const char16_t* section, const SectionLines& lines, const std::vector<Entry>& entries) {
    const std::u16string name = section;
    if (name == u"Machine") return TakeMachine(entries);
    if (name == u"Installed") {
      // Done before the entries are looked at, so that an [Installed] section without entries
      // means that no key is installed, whereas a missing section leaves the optional empty and
      // means that all are.
      out_->installed.emplace();
      for (const Entry& e : entries) {
        int view = 0;
        if (e.value == u"32") view = 32;
        if (e.value == u"64") view = 64;
        if (view == 0) {
          return Fail(e.line, "the view of \"" + Utf8(e.name) + "\" is \"" + Utf8(e.value) +
                                  "\"; write 32 or 64");
        }
        if (!IsPossibleKeyName(e.name)) {
          return Fail(e.line, "\"" + Utf8(e.name) +
                                  "\" cannot be a registry key name (an empty part between "
                                  "backslashes, or a part of more than 255 characters)");
        }
        out_->installed->push_back({e.name, view});
      }
      return true;
    }
    if (name == u"Associations") {
      for (const Entry& e : entries) {
        // A type is one dot and at least one more character, without a further dot, a slash or a
        // blank: ".msp" passes, "msp", "." and ".tar.gz" do not.
        if (e.name.size() < 2 || e.name[0] != u'.' ||
            e.name.find_first_of(u".\\/ ", 1) != std::u16string::npos) {
          return Fail(e.line, "\"" + Utf8(e.name) + "\" is no file type; write it as .msp");
        }
        // Lowering the key lets ".MSP" and ".msp" meet in one element; the later of two such lines
        // sets the command.
        out_->associations[ToLowerAscii(e.name)] = e.value;
      }
      return true;
    }
    if (name == u"Processes") return TakeProcesses(entries);
    // The two sections share their rules and differ in the list they fill and in one word of the
    // message.
    if (name == u"Folders" || name == u"Files") {
      std::vector<std::u16string>& paths = name == u"Folders" ? out_->folders : out_->files;
      for (const Entry& e : entries) {
        if (!IsWindowsPath(e.name)) {
          return Fail(e.line, "\"" + Utf8(e.name) +
                                  "\" is no full Windows path; write one such as C:\\Logs");
        }
        // A 0 is refused as well: a path that does not exist is described by leaving it out.
        if (e.value != u"1" && !Same(e.value, u"yes")) {
          return Fail(e.line, "\"" + Utf8(e.name) + "\" is \"" + Utf8(e.value) +
                                  "\"; write 1 for a " +
                                  (name == u"Folders" ? "folder" : "file") + " that exists");
        }
        paths.push_back(e.name);
      }
      return true;
    }
    if (name == u"Windows") {
      for (const Entry& e : entries) {
        if (Same(e.value, u"class")) {
          // The field left empty tells users of the list which of the two describes the window.
          out_->openWindows.push_back({e.name, u""});
        } else if (Same(e.value, u"title")) {
          out_->openWindows.push_back({u"", e.name});
        } else {
          return Fail(e.line, "window \"" + Utf8(e.name) + "\" is described as \"" + Utf8(e.value) +
                                  "\"; write class or title");
        }
      }
      return true;
    }
    if (name == u"Util") {
      std::map<std::u16string, bool> seen;
      for (const Entry& e : entries) {
        std::int32_t* target = Same(e.name, u"IsRunning")   ? &out_->utilIsRunning
                               : Same(e.name, u"Terminate") ? &out_->utilTerminate
                                                            : nullptr;
        if (target == nullptr) {
          return Fail(e.line, "unknown key \"" + Utf8(e.name) +
                                  "\" in [Util] (known: IsRunning, Terminate)");
        }
        // Looking up a new key inserts it as false, so the first occurrence goes on. A repeated
        // key is passed over before its value is parsed, so a bad value there is no error.
        if (seen[Upper(e.name)]) continue;  // the reader takes the first
        seen[Upper(e.name)] = true;
        std::int64_t number = 0;
        // The range joins the signed and the unsigned 32-bit numbers, so that a value can be
        // written either way: -1, 4294967295 and 0xFFFFFFFF all end up as -1 in the signed target.
        if (!ParseNumber(e.value, -2147483648LL, 4294967295LL, &number)) {
          return Fail(e.line,
                      Utf8(e.name) + " is \"" + Utf8(e.value) + "\", which is no 32-bit number");
        }
        *target = static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
      }
      return true;
    }
    if (name == u"ExitCodes") {
      std::map<std::u16string, bool> seen;
      for (const Entry& e : entries) {
        // Keys that differ only in the case of ASCII letters count as one, but the key is stored
        // as it was first written.
        if (seen[Upper(e.name)]) continue;  // the reader takes the first
        seen[Upper(e.name)] = true;
        std::int64_t number = 0;
        if (!ParseNumber(e.value, -2147483648LL, 4294967295LL, &number)) {
          return Fail(e.line, "the exit code of \"" + Utf8(e.name) + "\" is \"" + Utf8(e.value) +
                                  "\", which is no 32-bit number");
        }
        // The same range as in [Util], stored unsigned here: an exit code written as -1 becomes
        // 4294967295.
        out_->exitCodes.push_back({e.name, static_cast<std::uint32_t>(number)});
      }
      return true;
    }
    // Answers, numbered from 1 on without gaps.
    std::map<std::int64_t, bool> answers;
    // The entries may stand in any order in the file, because the map sorts them by number.
    // Duplicates are found by value and not by spelling, so "1" and "0x1" collide.
    for (const Entry& e : entries) {
      std::int64_t number = 0;
      if (!ParseNumber(e.name, 1, 1000000000, &number) || e.name[0] == u'-') {
        return Fail(e.line,
                    "an answer is numbered \"" + Utf8(e.name) + "\"; number them 1, 2, 3, ...");
      }
      if (answers.count(number) != 0) {
        return Fail(e.line, "answer " + std::to_string(number) + " is given twice");
      }
      if (Same(e.value, u"OK")) {
        answers[number] = true;
      } else if (Same(e.value, u"Cancel")) {
        answers[number] = false;
      } else {
        return Fail(e.line, "answer " + std::to_string(number) + " is \"" + Utf8(e.value) +
                                "\"; write OK or Cancel");
      }
    }
    std::int64_t expected = 1;
    // With the answers 1 and 3, the first passes and raises expected to 2; then 3 differs from 2
    // and answer 2 is reported missing. The error takes the header's line, as a missing answer has
    // none. After success, answer n lies at index n - 1.
    for (const auto& [number, ok] : answers) {
      if (number != expected) {
        return Fail(lines.header, "answer " + std::to_string(expected) +
                                      " is missing; number the answers 1, 2, 3, ... without gaps");
      }
      out_->answers.push_back(ok);
      ++expected;
    }
    return true;
  }

  // [Processes]: image name=1, a process of that image runs (in any session).
  bool TakeProcesses(const std::vector<Entry>& entries) {
    for (const Entry& e : entries) {
      // A 0 fails too; a process that does not run is simply not listed.
      if (e.value != u"1" && !Same(e.value, u"yes")) {
        return Fail(e.line, "process \"" + Utf8(e.name) + "\" is \"" + Utf8(e.value) +
                                "\"; write 1 for a process that runs");
      }
      out_->processes.push_back(e.name);
    }
    return true;
  }

  bool TakeMachine(const std::vector<Entry>& entries) {
    std::map<std::u16string, bool> seen;
    for (const Entry& e : entries) {
      const std::u16string key = Upper(e.name);
      // A new key has to be added here, in the message below and as a branch of the chain, because
      // the chain's last branch takes whatever is left as ExistingLog.
      const bool known = key == u"WINDOWS" || key == u"LAUNCHER" || key == u"TEMP" ||
                         key == u"TEMPEXISTS" || key == u"FOLDER" || key == u"EXISTINGLOG" ||
                         key == u"ANOTHERLAUNCHER" || key == u"COMMANDLINE" ||
                         key == u"CURRENTFOLDER";
      if (!known) {
        return Fail(e.line, "unknown key \"" + Utf8(e.name) +
                                "\" in [Machine] (known: Windows, Launcher, Temp, TempExists, "
                                "Folder, ExistingLog, AnotherLauncher, CommandLine, "
                                "CurrentFolder)");
      }
      // Placed after the check for unknown keys and before the values are read: a repeated key is
      // ignored whatever its value, and a repeated ExistingLog reads no second file.
      if (seen[key]) continue;  // the reader takes the first
      seen[key] = true;
      if (key == u"COMMANDLINE") {
        out_->commandLine = e.value;
      } else if (key == u"WINDOWS" || key == u"LAUNCHER") {
        // 0 stands for neither spelling. The comparison is exact, so "064" or "64-bit" is refused.
        int bits = e.value == u"64" ? 64 : e.value == u"32" ? 32 : 0;
        if (bits == 0) {
          return Fail(e.line, Utf8(e.name) + " is \"" + Utf8(e.value) + "\"; write 64 or 32");
        }
        (key == u"WINDOWS" ? out_->windows : out_->launcher) = bits;
      } else if (key == u"TEMPEXISTS" || key == u"ANOTHERLAUNCHER") {
        bool* target = key == u"TEMPEXISTS" ? &out_->tempExists : &out_->anotherLauncher;
        if (e.value == u"1" || Same(e.value, u"yes")) {
          *target = true;
        } else if (e.value == u"0" || Same(e.value, u"no")) {
          *target = false;
        } else {
          return Fail(e.line, Utf8(e.name) + " is \"" + Utf8(e.value) + "\"; write 1 or 0");
        }
      } else if (key == u"TEMP" || key == u"FOLDER" || key == u"CURRENTFOLDER") {
        if (!IsWindowsPath(e.value)) {
          return Fail(e.line, Utf8(e.name) + " is \"" + Utf8(e.value) +
                                  "\"; write a full Windows path such as C:\\Patches\\");
        }
        if (key == u"TEMP") {
          out_->temp = e.value;
        } else if (key == u"CURRENTFOLDER") {
          out_->currentFolder = e.value;
        } else {
          out_->folder = e.value;
          // Calling back() is allowed because IsWindowsPath has required at least three
          // characters. "C:\Patches" is stored as "C:\Patches\", which keeps the promise that
          // folder ends in a backslash.
          if (out_->folder.back() != u'\\') out_->folder += u'\\';
        }
      } else {
        std::string problem;
        if (!ReadExistingLog(Utf8(e.value), &problem))
          return Fail(e.line, "ExistingLog: " + problem);
        // Set apart from the bytes because an earlier log may be empty, which is not the same as
        // having none.
        out_->hasExistingLog = true;
      }
    }
    return true;
  }

  // The earlier log lies beside the description: a path relative to the
  // description's folder that stays inside it, to a regular file no larger
  // than kExistingLogLimit.  Nothing else is read.
  bool ReadExistingLog(const std::string& name, std::string* problem) {
    // An empty name is counted here too. A colon in second place catches "C:old.log", which names
    // a drive without a slash.
    const bool absolute =
        name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() >= 2 && name[1] == ':');
    bool climbs = false;
    std::string relative, part;
    // Runs one step past the end and sees a "/" there, so that the last part is closed like the
    // others. Empty parts and "." drop out: "logs\.\old.log" becomes "logs" and "old.log", joined
    // by the platform's separator.
    for (std::size_t i = 0; i <= name.size(); ++i) {
      const char c = i < name.size() ? name[i] : '/';
      if (c != '/' && c != '\\') {
        part += c;
        continue;
      }
      // One ".." refuses the whole name, even where it would stay inside, as in "a/../b.log".
      climbs = climbs || part == "..";
      if (!part.empty() && part != ".") {
        relative += (relative.empty() ? "" : std::string(1, platform::PathSeparator())) + part;
      }
      part.clear();
    }
    if (absolute || climbs || relative.empty()) {
      *problem = "\"" + name +
                 "\" is not read: name a file beside the description, by a path relative to "
                 "the description's folder that stays inside it";
      return false;
    }
    const std::string base = baseFolder_.empty() ? "." : baseFolder_;
    const std::string path = base + platform::PathSeparator() + relative;
    const platform::PathInfo info = platform::InspectPath(path);
    if (info.kind == platform::PathKind::kMissing) {
      *problem = "cannot read " + path + " (" + info.error + ")";
      return false;
    }
    // The check of the name cannot see links on disk, so the resolved paths of the file and of the
    // folder are compared, and that before the file is opened for reading.
    if (!PathWithin(info.realPath, platform::InspectPath(base).realPath)) {
      *problem = path + " is a link to outside the description's folder, which is not read";
      return false;
    }
    std::string reason;
    switch (platform::ReadRegularFile(path, kExistingLogLimit, &out_->existingLog, &reason)) {
      case platform::ReadStatus::kRead:
        return true;
      case platform::ReadStatus::kNotRegular:
        *problem =
            path + " is not a regular file (a folder, a pipe or a device), which is not read";
        return false;
      case platform::ReadStatus::kTooLarge:
        *problem = path + " is larger than the preview reads (" +
                   std::to_string(kExistingLogLimit) + " bytes)";
        return false;
      // Leaves the switch for the message below it, which is the one that needs the reason
      // ReadRegularFile gives.
      case platform::ReadStatus::kFailed:
        break;
    }
    *problem = "cannot read " + path + " (" + reason + ")";
    return false;
  }

  // Accepts a drive letter with ":\" or a start of two backslashes, up to 247 characters. "C:Logs"
  // and "C:/Logs" fail, since the third character must be a backslash.
  static bool IsWindowsPath(const std::u16string& path) {
    const bool drive =
        path.size() >= 3 &&
        ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')) &&
        path[1] == u':' && path[2] == u'\\';
    const bool share = path.size() >= 3 && path[0] == u'\\' && path[1] == u'\\';
    return (drive || share) && path.size() < 248;
  }

  // Decimal, with a sign, or hexadecimal after 0x; nothing else on the line.
  static bool ParseNumber(const std::u16string& text, std::int64_t min, std::int64_t max,
                          std::int64_t* out) {
    std::size_t i = 0;
    bool negative = false;
    // The sign is consumed whichever it is, and only "-" sets negative. "-0x10" goes on at index
    // 1, switches to base 16, reads 16 and ends as -16.
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    int base = 10;
    if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
      base = 16;
      i += 2;
    }
    // Catches an empty text, a sign alone and "0x" without digits, which would otherwise pass as
    // 0.
    if (i >= text.size()) return false;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
      const char16_t c = text[i];
      int digit = -1;
      if (c >= u'0' && c <= u'9') digit = c - u'0';
      if (base == 16 && c >= u'a' && c <= u'f') digit = c - u'a' + 10;
      if (base == 16 && c >= u'A' && c <= u'F') digit = c - u'A' + 10;
      if (digit < 0) return false;
      value = value * base + digit;
      // Checked after each digit, so value is at most 0x1FFFFFFFF before the next multiplication
      // by 10 or 16 and cannot overflow 64 bits, however long the text. The limit lies above the
      // largest max the callers pass, so it turns away nothing they would accept.
      if (value > 0x1FFFFFFFFLL) return false;
    }
    if (negative) value = -value;
    if (value < min || value > max) return false;
    *out = value;
    return true;
  }

  // A reference to the caller's string, which must outlive the parser. It holds the UTF-16 form
  // from AsUtf16, not the bytes of the file.
  const std::string& bytes_;
  std::string baseFolder_;
  // The two targets belong to the caller; the parser writes to them and does not free them.
  MachineDescription* out_;
  DescriptionError* error_;
  // Filled by ScanLines and read by Run, with the name in capitals as the key.
  std::map<std::u16string, SectionLines> sections_;
};

}  // namespace

namespace {

// The description's text as UTF-16 with its byte-order mark, the form the
// reader takes as it is on every code page.  A file with a UTF-16 mark stays
// as it is; any other is UTF-8 (Notepad's default, with or without a mark)
// and must be valid UTF-8: an ANSI file beyond ASCII is an error, not a
// guess.
bool AsUtf16(const std::string& bytes, std::string* text, DescriptionError* error) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // Both byte orders are recognized, and such text is handed on without a check of its contents.
  if (bytes.size() >= 2 && ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF))) {
    *text = bytes;
    return true;
  }
  const bool mark = bytes.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF;
  // The mark is cut off before decoding, so bad is an offset into utf8 and not into bytes; the
  // loop and the message below index utf8 for that reason.
  const std::string utf8 = mark ? bytes.substr(3) : bytes;
  std::size_t bad = std::string::npos;
  const std::u16string decoded = FromUtf8(utf8, nullptr, &bad);
  if (bad != std::string::npos) {
    // Lines as editors count them: CR LF, CR and LF each end one.
    int line = 1;
    for (std::size_t i = 0; i < bad; ++i) {
      // A CR counts at once and an LF only when no CR stands before it. In "a\r\nb" followed by a
      // bad byte, the CR raises line to 2 and the LF adds nothing.
      if (utf8[i] == '\r' || (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r'))) ++line;
    }
    error->line = line;
    error->message = "byte 0x" + HexByte(static_cast<unsigned char>(utf8[bad])) +
                     " is no UTF-8: save the description as UTF-8 (or UTF-16 with a "
                     "byte-order mark)";
    return false;
  }
  // FF FE announces the low byte first, and the loop writes in that order: U+20AC becomes AC 20.
  // An empty description still yields these two bytes.
  text->assign("\xFF\xFE");
  for (const char16_t c : decoded) {
    text->push_back(static_cast<char>(c & 0xFF));
    text->push_back(static_cast<char>(c >> 8));
  }
  return true;
}

}  // namespace

// Both results are reset first, so nothing of an earlier call shows through. After a false return
// the description may be partly filled and only the error is meaningful.
bool ParseMachineDescription(const std::string& bytes, const std::string& baseFolder,
                             MachineDescription* description, DescriptionError* error) {
  *description = MachineDescription{};
  *error = DescriptionError{};
  std::string text;
  if (!AsUtf16(bytes, &text, error)) return false;
  return Parser(text, baseFolder, description, error).Run();
}

bool ReadMachineDescription(const std::string& given, MachineDescription* description,
                            DescriptionError* error) {
  *error = DescriptionError{};
  const std::string path = ToolArgumentPath(given);
  std::string bytes, reason;
  // The kind is looked at before reading so that a folder gets a message of its own and a missing
  // file keeps the reason found here.
  const platform::PathInfo info = platform::InspectPath(path);
  platform::ReadStatus status = platform::ReadStatus::kNotRegular;
  if (info.kind == platform::PathKind::kFolder) {
    error->message = "a folder, not a machine description";
    return false;
  }
  if (info.kind != platform::PathKind::kMissing) {
    status = platform::ReadRegularFile(path, kDescriptionLimit, &bytes, &reason);
  } else {
    // Treated as a failed read, so that the message for kFailed serves both cases. Errors found
    // before parsing leave line at 0, and the description is not touched until
    // ParseMachineDescription runs.
    status = platform::ReadStatus::kFailed;
    reason = info.error;
  }
  if (status == platform::ReadStatus::kNotRegular) {
    error->message = "not a regular file (a pipe or a device), which is not read";
    return false;
  }
  if (status == platform::ReadStatus::kTooLarge) {
    error->message = "larger than a machine description can be (" +
                     std::to_string(kDescriptionLimit) + " bytes)";
    return false;
  }
  if (status == platform::ReadStatus::kFailed) {
    error->message = "cannot read the machine description (" + reason + ")";
    return false;
  }
  const std::size_t slash = path.find_last_of("/\\");
  // A path without a slash names a file in the current folder, so "." is where its ExistingLog is
  // looked for.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  return ParseMachineDescription(bytes, folder, description, error);
}

// Walks from backslash to backslash and measures each part. For "A\" the first part has length 1,
// then start is 2, equal to the size, and the empty rest fails. An empty name fails in the same
// way.
bool IsPossibleKeyName(const std::u16string& name) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = name.find(u'\\', start);
    const std::size_t length = (end == std::u16string::npos ? name.size() : end) - start;
    if (length == 0 || length > 255) return false;
    if (end == std::u16string::npos) return true;
    start = end + 1;
  }
}
