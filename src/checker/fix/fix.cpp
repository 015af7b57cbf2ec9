#include "checker/fix/fix.h"

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <set>
#include <type_traits>

#include "checker/bundle/bundle.h"
#include "checker/core/results.h"
#include "checker/core/text_utf.h"
#include "checker/report/report.h"
#include "launcher/command_line.h"
#include "platform/sim/sim_ini.h"
#include "platform/tool_files.h"

namespace checker {

namespace {

enum class Encoding { kUtf16Le, kUtf16Be, kUtf16LeNoMark, kUtf16BeNoMark, kUtf8Mark, kUtf8, kAnsi };

unsigned char At(const std::string& bytes, std::size_t i) {
  return static_cast<unsigned char>(bytes[i]);
}

Encoding EncodingOf(const std::string& bytes, unsigned codepage) {
  if (bytes.size() >= 2 && At(bytes, 0) == 0xFF && At(bytes, 1) == 0xFE) return Encoding::kUtf16Le;
  if (bytes.size() >= 2 && At(bytes, 0) == 0xFE && At(bytes, 1) == 0xFF) return Encoding::kUtf16Be;
  if (bytes.size() >= 3 && At(bytes, 0) == 0xEF && At(bytes, 1) == 0xBB && At(bytes, 2) == 0xBF) {
    return Encoding::kUtf8Mark;
  }
  if (bytes.find('\0') != std::string::npos && bytes.size() % 2 == 0) {
    // UTF-16 without a mark, plainly so when its first character is ASCII.
    if (At(bytes, 0) != 0 && At(bytes, 1) == 0) return Encoding::kUtf16LeNoMark;
    if (At(bytes, 0) == 0 && At(bytes, 1) != 0) return Encoding::kUtf16BeNoMark;
  }
  if (codepage != 65001 && IsValidUtf8(bytes)) return Encoding::kUtf8;
  return Encoding::kAnsi;
}

bool IsUtf16(Encoding e) {
  return e == Encoding::kUtf16Le || e == Encoding::kUtf16Be || e == Encoding::kUtf16LeNoMark ||
         e == Encoding::kUtf16BeNoMark;
}

std::size_t MarkSize(Encoding e) {
  return e == Encoding::kUtf16Le || e == Encoding::kUtf16Be ? 2 : e == Encoding::kUtf8Mark ? 3 : 0;
}

bool BigEndian(Encoding e) {
  return e == Encoding::kUtf16Be || e == Encoding::kUtf16BeNoMark;
}

std::u16string Units(const std::string& bytes, std::size_t from, bool big) {
  std::u16string units;
  for (std::size_t i = from; i + 1 < bytes.size(); i += 2) {
    units += static_cast<char16_t>(big ? (At(bytes, i) << 8) | At(bytes, i + 1)
                                       : At(bytes, i) | (At(bytes, i + 1) << 8));
  }
  return units;
}

std::string Bytes(const std::u16string& units, bool big) {
  std::string bytes;
  for (const char16_t u : units) {
    const char low = static_cast<char>(u & 0xFF), high = static_cast<char>(u >> 8);
    bytes += big ? high : low;
    bytes += big ? low : high;
  }
  return bytes;
}

// The lines of a text, each with its line end, as editors count them.
template <class S>
std::vector<S> SplitLines(const S& text) {
  std::vector<S> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (text[i] == '\r' || text[i] == '\n') {
      lines.push_back(text.substr(start, i + 1 - start));
      start = i + 1;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

template <class S>
bool IsBlank(typename S::value_type c) {
  return c == ' ' || c == '\t';
}

// Where a line's value lies, white space around it left out: false for a
// line without "=".
template <class S>
bool ValueRange(const S& line, std::size_t* begin, std::size_t* end) {
  std::size_t e = line.size();
  while (e > 0 && (line[e - 1] == '\r' || line[e - 1] == '\n')) --e;
  const std::size_t equals = line.find(static_cast<typename S::value_type>('='));
  if (equals == S::npos || equals >= e) return false;
  std::size_t b = equals + 1;
  while (b < e && IsBlank<S>(line[b])) ++b;
  while (e > b && IsBlank<S>(line[e - 1])) --e;
  *begin = b;
  *end = e;
  return true;
}

template <class S>
bool QuotedWhole(const S& value) {
  return value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0];
}

// One more pair of quotes where the pair the reader drops belongs to two
// parameters ("a" /q "b"); a value quoted as one ("/q /n") is left alone.
template <class S>
bool FixQuotes(S* value) {
  if (!QuotedWhole(*value)) return false;
  const auto quote = (*value)[0];
  if (value->substr(1, value->size() - 2).find(quote) == S::npos) return false;
  *value = S(1, quote) + *value + S(1, quote);
  return true;
}

// Quotes around each __TEMP__ path outside quotes, from __TEMP__ to the end
// of its word; one more pair where the reader would then drop the new ones.
template <class S>
bool FixTemp(S* value, bool* doubled) {
  static const char kTemp[] = "__TEMP__";
  const bool wrapped = QuotedWhole(*value);
  S read = wrapped ? value->substr(1, value->size() - 2) : *value;
  bool changed = false;
  std::size_t quotes = 0;
  for (std::size_t i = 0; i < read.size(); ++i) {
    if (read[i] == '"') ++quotes;
    bool temp = i + 8 <= read.size();
    for (std::size_t k = 0; temp && k < 8; ++k) temp = read[i + k] == kTemp[k];
    if (!temp || quotes % 2 != 0) continue;
    std::size_t end = i;
    while (end < read.size() && !IsBlank<S>(read[end])) {
      if (read[end] == '"' || read[end] == '\'') return false;  // no plain word
      ++end;
    }
    // A quote after backslashes would be taken as a literal quote: each
    // backslash before it is doubled (2n backslashes give n and close).
    std::size_t backslashes = 0;
    while (backslashes < end - i && read[end - 1 - backslashes] == '\\') ++backslashes;
    read.insert(end, backslashes, '\\');
    end += backslashes;
    if (backslashes != 0) *doubled = true;
    read.insert(end, 1, '"');
    read.insert(i, 1, '"');
    changed = true;
    i = end + 1;
  }
  if (!changed) return false;
  if (wrapped) {
    *value = S(1, (*value)[0]) + read + S(1, (*value)[0]);
  } else {
    *value = QuotedWhole(read) ? S(1, '"') + read + S(1, '"') : read;
  }
  return true;
}

std::u16string Wide(const std::u16string& text) {
  return text;
}

// Bytes as units: the characters that decide a split (blanks, tabs, quotes,
// backslashes) are ASCII, bytes of their own in UTF-8 and ANSI text.
std::u16string Wide(const std::string& text) {
  std::u16string wide;
  for (const char c : text) wide += static_cast<char16_t>(static_cast<unsigned char>(c));
  return wide;
}

// The value as the reader hands it out: a pair of quotes around the whole
// dropped.
template <class S>
S AsRead(const S& value) {
  return QuotedWhole(value) ? value.substr(1, value.size() - 2) : value;
}

// Whether the patch receives, from the fixed value, the arguments the author
// meant, whatever the temporary folder: those of the value as read (as
// written, where the fix gives back the quotes the reader drops) on a
// machine whose temporary folder has no blank.
template <class S>
bool KeepsArguments(const S& before, const S& after, bool quotesFixed) {
  const std::u16string meant = Wide(quotesFixed ? before : AsRead(before));
  const std::u16string fixed = Wide(AsRead(after));
  const std::vector<std::u16string> plain = PatchArguments(meant, kTempWithoutBlank);
  for (const char16_t* temp : {kTempWithoutBlank, kTempWithBlank}) {
    std::vector<std::u16string> wanted = plain;
    for (std::u16string& argument : wanted) {
      for (std::size_t at = argument.find(kTempWithoutBlank); at != std::u16string::npos;
           at = argument.find(kTempWithoutBlank, at + std::char_traits<char16_t>::length(temp))) {
        argument.replace(at, std::char_traits<char16_t>::length(kTempWithoutBlank), temp);
      }
    }
    if (PatchArguments(fixed, temp) != wanted) return false;
  }
  return true;
}

// The value fixes on the lines of the text, each made only where the patch
// then receives the arguments meant.
template <class S>
S FixLines(const S& text, const std::vector<Finding>& findings, std::vector<FixMade>* fixes,
           bool asciiLinesOnly = false) {
  std::vector<S> lines = SplitLines(text);
  const std::vector<S> original = lines;
  std::set<std::size_t> quotesFixed;
  const std::size_t first = fixes->size();
  std::set<std::pair<std::size_t, std::string>> done;
  // The safe fixes of values in the table's order: quotes-stripped before
  // temp-unquoted, as its pair of quotes may put __TEMP__ in quotes.
  for (const Rule& rule : Rules()) {
    const bool quotes = rule.name == RuleId::kQuotesStripped;
    if (rule.fix == FixClass::kNone || !(quotes || rule.name == RuleId::kTempUnquoted)) continue;
    for (const Finding& finding : findings) {
      if (finding.id != rule.id || finding.line == 0 || finding.line > lines.size()) continue;
      if (!done.insert({finding.line, finding.id}).second) continue;
      S& line = lines[finding.line - 1];
      const bool beyond = std::any_of(line.begin(), line.end(), [](typename S::value_type c) {
        return static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<decltype(c)>>(c)) >=
               0x80;
      });
      if (asciiLinesOnly && beyond) continue;
      std::size_t begin = 0, end = 0;
      if (!ValueRange(line, &begin, &end)) continue;
      S value = line.substr(begin, end - begin);
      // Doubling the backslashes before a closing quote is what the rules
      // of the split ask for, yet a patch of its own parser may read them
      // otherwise: that fix is an unsafe one.
      bool doubled = false;
      if (!(quotes ? FixQuotes(&value) : FixTemp(&value, &doubled))) continue;
      line = line.substr(0, begin) + value + line.substr(end);
      if (quotes) quotesFixed.insert(finding.line);
      fixes->push_back(
          {finding.line, finding.id,
           quotes    ? "one more pair of quotes around the value"
           : doubled ? "__TEMP__ paths put in quotes, the backslashes before each closing quote "
                       "doubled"
                     : "__TEMP__ paths put in quotes",
           doubled ? FixClass::kUnsafe : FixClass::kSafe});
    }
  }
  // A line whose fix would change the arguments is left as it was.
  std::set<std::size_t> undone;
  for (std::size_t i = first; i < fixes->size(); ++i) {
    const std::size_t n = (*fixes)[i].line;
    std::size_t b0 = 0, e0 = 0, b1 = 0, e1 = 0;
    const S& was = original[n - 1];
    const S& is = lines[n - 1];
    if (undone.count(n) == 0 && ValueRange(was, &b0, &e0) && ValueRange(is, &b1, &e1) &&
        KeepsArguments(was.substr(b0, e0 - b0), is.substr(b1, e1 - b1),
                       quotesFixed.count(n) != 0)) {
      continue;
    }
    undone.insert(n);
    lines[n - 1] = was;
  }
  fixes->erase(std::remove_if(fixes->begin() + static_cast<std::ptrdiff_t>(first), fixes->end(),
                              [&](const FixMade& fix) { return undone.count(fix.line) != 0; }),
               fixes->end());
  S fixed;
  for (const S& line : lines) fixed += line;
  return fixed;
}

bool IsTwoByteCodePage(unsigned codePage) {
  return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

bool HasId(const std::vector<Finding>& findings, const std::string& id) {
  return std::any_of(findings.begin(), findings.end(),
                     [&](const Finding& f) { return f.id == id; });
}

std::string EncodingName(Encoding e, unsigned codepage) {
  switch (e) {
    case Encoding::kUtf16Le:
      return "UTF-16 LE with a byte-order mark";
    case Encoding::kUtf16Be:
      return "UTF-16 BE with a byte-order mark";
    case Encoding::kUtf16LeNoMark:
      return "UTF-16 LE without a byte-order mark";
    case Encoding::kUtf16BeNoMark:
      return "UTF-16 BE without a byte-order mark";
    case Encoding::kUtf8Mark:
      return "UTF-8 with a byte-order mark";
    case Encoding::kUtf8:
      return "UTF-8 without a byte-order mark";
    case Encoding::kAnsi:
      break;
  }
  return "ANSI (code page " + std::to_string(codepage) + ")";
}

}  // namespace

std::vector<std::u16string> PatchArguments(const std::u16string& parameters,
                                           const std::u16string& temporaryFolder) {
  std::u16string line = parameters;
  for (std::size_t at = line.find(u"__TEMP__"); at != std::u16string::npos;
       at = line.find(u"__TEMP__", at + temporaryFolder.size())) {
    line.replace(at, 8, temporaryFolder);
  }
  // The launcher starts the patch by its path in quotes, then the parameters.
  std::vector<std::u16string> arguments = SplitCommandLine(u"\"C:\\Patches\\a.exe\" " + line);
  arguments.erase(arguments.begin());
  return arguments;
}

std::u16string IntendedText(const std::string& bytes, unsigned codepage, bool* plain) {
  const Encoding e = EncodingOf(bytes, codepage);
  bool valid = true;
  std::u16string text;
  if (IsUtf16(e)) {
    text = Units(bytes, MarkSize(e), BigEndian(e));
    valid = bytes.size() % 2 == 0;
  } else if (e == Encoding::kUtf8Mark || e == Encoding::kUtf8 ||
             (e == Encoding::kAnsi && codepage == 65001)) {
    text = FromUtf8(bytes.substr(MarkSize(e)), &valid);
  } else {
    text = sim::IniAnsiText(codepage, bytes, nullptr, &valid);
    valid = valid && bytes.find('\0') == std::string::npos;
  }
  if (plain != nullptr) *plain = valid;
  return text;
}

std::string FixedIni(const std::string& bytes, const std::vector<Finding>& findings,
                     unsigned codepage, std::vector<FixMade>* fixes, bool codepageGiven) {
  const Encoding e = EncodingOf(bytes, codepage);
  const std::size_t mark = MarkSize(e);
  const bool beyond = std::any_of(bytes.begin(), bytes.end(),
                                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  // ANSI text beyond ASCII is re-encoded only from the code page named: the
  // same bytes are other characters in another.
  const bool guessed = e == Encoding::kAnsi && codepage != 65001 && !codepageGiven && beyond;
  const Rule& encoding = RuleOf(RuleId::kEncoding);
  std::string fixed;
  if (IsUtf16(e)) {
    if (bytes.size() % 2 != 0) return bytes;  // a last odd byte: not plainly UTF-16
    fixed = bytes.substr(0, mark) +
            Bytes(FixLines(Units(bytes, mark, BigEndian(e)), findings, fixes), BigEndian(e));
  } else if (e == Encoding::kAnsi && beyond && !guessed && IsTwoByteCodePage(codepage) &&
             encoding.fix != FixClass::kNone && HasId(findings, encoding.id)) {
    // The second byte of a character of two may be an ASCII one ("\" in
    // 0x95 0x5C): the fixes are made in the text, then saved as UTF-16.
    bool valid = false;
    const std::u16string text = sim::IniAnsiText(codepage, bytes, nullptr, &valid);
    if (!valid || bytes.find('\0') != std::string::npos) return bytes;
    fixed = "\xFF\xFE" + Bytes(FixLines(text, findings, fixes), false);
    fixes->push_back(
        {0, encoding.id,
         "saved as UTF-16 LE with a byte-order mark (was " + EncodingName(e, codepage) + ")",
         FixClass::kUnsafe});
    return fixed;
  } else {
    // In UTF-8 text, and ANSI text in a code page of one byte a character,
    // the ASCII characters the fixes touch are bytes of their own; in ANSI
    // text of no code page named (or of two bytes a character, not to be
    // re-encoded), the lines beyond ASCII are left as they are.
    const bool unknown = guessed || (e == Encoding::kAnsi && IsTwoByteCodePage(codepage));
    fixed = bytes.substr(0, mark) + FixLines(bytes.substr(mark), findings, fixes, unknown);
  }
  if (encoding.fix != FixClass::kNone && HasId(findings, encoding.id) &&
      e != Encoding::kUtf16Le && !guessed) {
    bool plain = false;
    const std::u16string text = IntendedText(fixed, codepage, &plain);
    if (plain) {
      fixed = "\xFF\xFE" + Bytes(text, false);
      // ANSI text is read in the code page the check models, which need not
      // be the one its author's editor wrote it in.
      const bool codePageAssumed = e == Encoding::kAnsi && codepage != 65001;
      fixes->push_back(
          {0, encoding.id,
           "saved as UTF-16 LE with a byte-order mark (was " + EncodingName(e, codepage) + ")",
           codePageAssumed ? FixClass::kUnsafe : FixClass::kSafe});
    }
  }
  return fixed;
}

std::string UnifiedDiff(const std::string& path, const std::string& before,
                        const std::string& after) {
  // Lines as diff and patch count them: each up to and with its LF, its CR
  // (if any) kept, so that a CRLF file gets CRLF lines.
  const auto split = [](const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      const std::size_t next = end == std::string::npos ? text.size() : end + 1;
      lines.push_back(text.substr(start, next - start));
      start = next;
    }
    return lines;
  };
  const std::vector<std::string> a = split(before), b = split(after);
  if (a == b) return "";
  // The fixes change lines in place; a line count that differs shows whole.
  std::vector<std::size_t> changed;
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (i >= a.size() || i >= b.size() || a[i] != b[i]) changed.push_back(i);
  }
  const auto shown = [](const std::string& line) {
    if (!line.empty() && line.back() == '\n') return line;
    return line + "\n\\ No newline at end of file\n";
  };
  std::string out = "--- a/" + path + "\n+++ b/" + path + "\n";
  constexpr std::size_t kContext = 3;
  std::size_t k = 0;
  while (k < changed.size()) {
    const std::size_t first = changed[k] >= kContext ? changed[k] - kContext : 0;
    std::size_t last = changed[k];
    std::size_t next = k + 1;
    while (next < changed.size() && changed[next] <= last + 2 * kContext + 1)
      last = changed[next++];
    const std::size_t endA = std::min(a.size(), last + kContext + 1);
    const std::size_t endB = std::min(b.size(), last + kContext + 1);
    out += "@@ -" + std::to_string(first + 1) + "," + std::to_string(endA - first) + " +" +
           std::to_string(first + 1) + "," + std::to_string(endB - first) + " @@\n";
    for (std::size_t i = first; i < std::max(endA, endB); ++i) {
      const bool inA = i < endA, inB = i < endB;
      if (inA && inB && a[i] == b[i]) {
        out += " " + shown(a[i]);
        continue;
      }
      if (inA) out += "-" + shown(a[i]);
      if (inB) out += "+" + shown(b[i]);
    }
    k = next;
  }
  return out;
}

namespace {

// Why --fix leaves the bundle's Launcher.ini alone ("" where it may write
// it): it writes nothing that the bundle could have planted.
std::string WhyNotWritten(const BundleFolder& bundle, const std::string& iniName) {
  const BundleFile* ini = bundle.Find("Launcher.ini");
  if (ini != nullptr && ini->isLink) {
    return "Launcher.ini is a link; fix the file it leads to, by its own name";
  }
  const bool leaves = std::any_of(bundle.files.begin(), bundle.files.end(),
                                  [](const BundleFile& f) { return f.leavesBundle; });
  if (leaves) return "the bundle holds a link that leaves it [link-leaves-bundle]";
  std::string error;
  switch (platform::LookBeforeReplacing(BundleFilePath(bundle.folder, iniName), &error)) {
    case platform::ReplaceStatus::kReplaced:
      return "";
    case platform::ReplaceStatus::kLink:
      return "Launcher.ini is a link; fix the file it leads to, by its own name";
    case platform::ReplaceStatus::kHardLinks:
      return "Launcher.ini has more than one name (hard links), which a new file would part";
    case platform::ReplaceStatus::kNotRegular:
      return "Launcher.ini is not a regular file";
    case platform::ReplaceStatus::kReadOnly:
      return "it is read-only";
    case platform::ReplaceStatus::kFailed:
      break;
  }
  return "it cannot be looked at (" + error + ")";
}

// What --diff prints of the fixes: a diff that git apply and patch -p1 apply
// to the file's own bytes, and a line starting with "#" (which both pass
// over) for what no text diff can make.
std::string DiffOfFixes(const std::string& tool, const std::string& path, const std::string& bytes,
                        const std::vector<Finding>& findings, unsigned codepage, bool codepageGiven,
                        const std::vector<FixMade>& fixes) {
  std::string notes;
  for (const FixMade& fix : fixes) {
    if (fix.line == 0) {
      notes +=
          "# " + path + ": " + fix.what + ": no diff can show that; " + tool + " --fix makes it\n";
    }
  }
  std::vector<Finding> values;
  for (const Finding& f : findings) {
    if (f.id != RuleOf(RuleId::kEncoding).id) values.push_back(f);
  }
  std::vector<FixMade> made;
  const std::string fixed = FixedIni(bytes, values, codepage, &made, codepageGiven);
  if (fixed == bytes) return notes;
  if (IsUtf16(EncodingOf(bytes, codepage))) {
    notes += "# " + path + ": a UTF-16 file, to which no text diff applies; " + tool +
             " --fix makes these changes:\n";
    for (const FixMade& fix : made) {
      notes += "#   line " + std::to_string(fix.line) + ": " + fix.what + "\n";
    }
    return notes;
  }
  return notes + UnifiedDiff(path, bytes, fixed);
}

}  // namespace

int RunFixes(const CheckOptions& options, const std::vector<std::string>& folders,
             std::ostream& out, std::ostream& err) {
#ifdef SIGXFSZ
  // A file-size limit fails the write instead of ending the program.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  const bool text = !options.json && options.format == ReportFormat::kText;
  std::ostream& notes = text ? out : err;
  int status = 0;
  std::vector<BundleResult> results;
  for (const std::string& folder : folders) {
    BundleFolder bundle;
    std::string error;
    BundleResult before = CheckFolder(options, folder);
    if (!before.error.empty() || !LoadBundleFolder(folder, &bundle, &error)) {
      err << options.tool << ": " << (before.error.empty() ? error : before.error) << "\n";
      status = 2;
      results.push_back(before);
      continue;
    }
    std::vector<FixMade> fixes;
    std::string fixed = FixedIni(bundle.iniBytes, before.findings, options.codepage, &fixes,
                                 options.codepageGiven);
    // Without --unsafe-fixes the findings of the unsafe fixes are left out,
    // and the fixes made again from the rest.
    std::vector<FixMade> withheld;
    if (!options.unsafeFixes) {
      std::vector<Finding> safe;
      for (const FixMade& fix : fixes) {
        if (fix.fixClass == FixClass::kUnsafe) withheld.push_back(fix);
      }
      for (const Finding& f : before.findings) {
        const bool unsafe = std::any_of(withheld.begin(), withheld.end(), [&](const FixMade& w) {
          return w.id == f.id && (w.line == 0 || w.line == f.line);
        });
        if (!unsafe) safe.push_back(f);
      }
      if (!withheld.empty()) {
        fixes.clear();
        fixed = FixedIni(bundle.iniBytes, safe, options.codepage, &fixes, options.codepageGiven);
      }
    }
    BundleFolder after = bundle;
    after.iniBytes = fixed;
    BundleResult result = CheckLoadedFolder(options, after);
    // A fix must take its finding away and bring none (but where the file
    // is now read as meant, what it says may be new): else nothing is fixed.
    const bool reencoded = std::any_of(fixes.begin(), fixes.end(), [](const FixMade& fix) {
      return fix.id == RuleOf(RuleId::kEncoding).id;
    });
    bool took = true;
    for (const FixMade& fix : fixes) {
      for (const Finding& f : result.findings) {
        if (f.id == fix.id && (fix.line == 0 || f.line == fix.line)) took = false;
      }
    }
    for (const Finding& f : result.findings) {
      const bool known =
          std::any_of(before.findings.begin(), before.findings.end(),
                      [&](const Finding& b) { return b.id == f.id && b.line == f.line; });
      if (!known && !reencoded) took = false;
    }
    const std::string path = ShownPath(folder, before.iniName);
    const auto place = [&](const FixMade& fix) {
      return path + (fix.line == 0 ? "" : ":" + std::to_string(fix.line));
    };
    for (const FixMade& fix : withheld) {
      notes << (options.diff ? "# " : "") << place(fix)
            << (options.diff ? ": unsafe fix not shown (--unsafe-fixes shows it): "
                             : ": unsafe fix not made (--unsafe-fixes makes it): ")
            << fix.what << " [" << fix.id << "]\n";
    }
    if (!took) {
      err << options.tool << ": " << path << ": the fixes did not take; nothing changed\n";
      fixes.clear();
    }
    if (options.diff) {
      if (!fixes.empty()) {
        // Which fix is which: the safe ones and those only --unsafe-fixes makes.
        for (const FixMade& fix : fixes) {
          out << "# " << place(fix) << ": " << FixClassName(fix.fixClass) << " fix: " << fix.what
              << " [" << fix.id << "]\n";
        }
        const std::string why = WhyNotWritten(bundle, before.iniName);
        if (!why.empty()) notes << "# " << path << ": --fix would not write this: " << why << "\n";
        out << DiffOfFixes(options.tool, path, bundle.iniBytes, before.findings, options.codepage,
                           options.codepageGiven, fixes);
        status = std::max(status, 1);
      }
      continue;
    }
    if (fixes.empty()) {
      results.push_back(before);
      status = std::max(status, before.status);
      continue;
    }
    const std::string why = WhyNotWritten(bundle, before.iniName);
    const platform::ReplaceStatus written =
        why.empty()
            ? platform::ReplaceRegularFile(BundleFilePath(folder, before.iniName), fixed, &error)
            : platform::ReplaceStatus::kFailed;
    if (written != platform::ReplaceStatus::kReplaced) {
      err << options.tool << ": " << path << ": not fixed: " << (why.empty() ? error : why) << "\n";
      status = 2;
      results.push_back(before);
      continue;
    }
    for (const FixMade& fix : fixes) {
      notes << place(fix) << ": fixed"
            << (fix.fixClass == FixClass::kUnsafe ? " (unsafe fix)" : "") << ": " << fix.what
            << " [" << fix.id << "]\n";
    }
    results.push_back(result);
    status = std::max(status, result.status);
  }
  if (!options.diff) WriteReport(options, results, out);
  return status;
}

}  // namespace checker
