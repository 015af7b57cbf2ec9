#include "checker/fix/fix.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "checker/bundle/bundle.h"
#include "checker/report/report.h"
#include "checker/core/results.h"
#include "checker/core/text_utf.h"
#include "platform/sim/sim_ini.h"

namespace fs = std::filesystem;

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
bool FixTemp(S* value) {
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

// The value fixes on the lines of the text.
template <class S>
S FixLines(const S& text, const std::vector<Finding>& findings, std::vector<FixMade>* fixes) {
  std::vector<S> lines = SplitLines(text);
  std::set<std::pair<std::size_t, std::string>> done;
  // The safe fixes of values in the table's order: quotes-stripped before
  // temp-unquoted, as its pair of quotes may put __TEMP__ in quotes.
  for (const Rule& rule : Rules()) {
    const bool quotes = rule.name == RuleId::kQuotesStripped;
    if (rule.fix != FixClass::kSafe || !(quotes || rule.name == RuleId::kTempUnquoted)) continue;
    for (const Finding& finding : findings) {
      if (finding.id != rule.id || finding.line == 0 || finding.line > lines.size()) continue;
      if (!done.insert({finding.line, finding.id}).second) continue;
      S& line = lines[finding.line - 1];
      std::size_t begin = 0, end = 0;
      if (!ValueRange(line, &begin, &end)) continue;
      S value = line.substr(begin, end - begin);
      if (!(quotes ? FixQuotes(&value) : FixTemp(&value))) continue;
      line = line.substr(0, begin) + value + line.substr(end);
      fixes->push_back(
          {finding.line, finding.id,
           quotes ? "one more pair of quotes around the value" : "__TEMP__ paths put in quotes"});
    }
  }
  S fixed;
  for (const S& line : lines) fixed += line;
  return fixed;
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
    text = sim::IniText(sim::IniOptions{sim::IniDialect::kWindows, codepage}, bytes);
    valid = bytes.find('\0') == std::string::npos;
  }
  if (plain != nullptr) *plain = valid;
  return text;
}

std::string FixedIni(const std::string& bytes, const std::vector<Finding>& findings,
                     unsigned codepage, std::vector<FixMade>* fixes) {
  const Encoding e = EncodingOf(bytes, codepage);
  const std::size_t mark = MarkSize(e);
  std::string fixed;
  if (IsUtf16(e)) {
    if (bytes.size() % 2 != 0) return bytes;  // a last odd byte: not plainly UTF-16
    fixed = bytes.substr(0, mark) +
            Bytes(FixLines(Units(bytes, mark, BigEndian(e)), findings, fixes), BigEndian(e));
  } else {
    // In UTF-8 and ANSI text the ASCII characters the fixes touch are bytes of
    // their own.
    fixed = bytes.substr(0, mark) + FixLines(bytes.substr(mark), findings, fixes);
  }
  const Rule& encoding = RuleOf(RuleId::kEncoding);
  if (encoding.fix == FixClass::kSafe && HasId(findings, encoding.id) &&
      e != Encoding::kUtf16Le) {
    bool plain = false;
    const std::u16string text = IntendedText(fixed, codepage, &plain);
    if (plain) {
      fixed = "\xFF\xFE" + Bytes(text, false);
      fixes->push_back(
          {0, encoding.id,
           "saved as UTF-16 LE with a byte-order mark (was " + EncodingName(e, codepage) + ")"});
    }
  }
  return fixed;
}

std::string UnifiedDiff(const std::string& path, const std::u16string& before,
                        const std::u16string& after) {
  const std::vector<std::u16string> a = SplitLines(before), b = SplitLines(after);
  if (a == b) return "";
  // The fixes change lines in place; a line count that differs shows whole.
  std::vector<std::size_t> changed;
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (i >= a.size() || i >= b.size() || a[i] != b[i]) changed.push_back(i);
  }
  const auto shown = [](const std::u16string& line) {
    std::u16string text = line;
    bool ended = false;
    while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n')) {
      text.pop_back();
      ended = true;
    }
    return Utf8(text) + "\n" + (ended ? "" : "\\ No newline at end of file\n");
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

// Writes bytes over the file through a temporary file beside it, renamed
// over it: the file is either as it was or wholly the new one.
bool WriteReplacing(const fs::path& target, const std::string& bytes, std::string* error) {
  std::error_code ec;
  const fs::perms perms = fs::status(target, ec).permissions();
  if (ec) {
    *error = "it cannot be looked at (" + ec.message() + ")";
    return false;
  }
  if ((perms & fs::perms::owner_write) == fs::perms::none) {
    *error = "it is read-only";
    return false;
  }
  fs::path temporary = target;
  temporary += ".launcher-check-fix";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (out) out.flush();
    const bool written = static_cast<bool>(out);
    out.close();
    if (!written || out.fail()) {
      fs::remove(temporary, ec);
      *error = "the new file could not be written (the disk full, or no right to write there)";
      return false;
    }
  }
  fs::permissions(temporary, perms, ec);
  fs::rename(temporary, target, ec);
  if (ec) {
    const std::string why = ec.message();
    fs::remove(temporary, ec);
    *error = "the new file could not replace it (" + why + ")";
    return false;
  }
  return true;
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
    const std::string fixed = FixedIni(bundle.iniBytes, before.findings, options.codepage, &fixes);
    BundleFolder after = bundle;
    after.iniBytes = fixed;
    BundleResult result = CheckLoadedFolder(options, after);
    // A fix must take its finding away and bring none (but where the file
    // is now read as meant, what it says may be new): else nothing is fixed.
    const bool reencoded = std::any_of(fixes.begin(), fixes.end(),
                                       [](const FixMade& fix) {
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
    if (!took) {
      err << options.tool << ": " << path << ": the fixes did not take; nothing changed\n";
      fixes.clear();
    }
    if (options.diff) {
      if (!fixes.empty()) {
        for (const FixMade& fix : fixes) {
          if (fix.line == 0) out << "# " << path << ": " << fix.what << "\n";
        }
        bool plain = false;
        out << UnifiedDiff(path, IntendedText(bundle.iniBytes, options.codepage, &plain),
                           IntendedText(fixed, options.codepage, &plain));
        status = std::max(status, 1);
      }
      continue;
    }
    if (fixes.empty()) {
      results.push_back(before);
      status = std::max(status, before.status);
      continue;
    }
    if (!WriteReplacing(fs::u8path(folder) / fs::u8path(before.iniName), fixed, &error)) {
      err << options.tool << ": " << path << ": not fixed: " << error << "\n";
      status = 2;
      results.push_back(before);
      continue;
    }
    for (const FixMade& fix : fixes) {
      notes << path << (fix.line == 0 ? "" : ":" + std::to_string(fix.line))
            << ": fixed: " << fix.what << " [" << fix.id << "]\n";
    }
    results.push_back(result);
    status = std::max(status, result.status);
  }
  if (!options.diff) WriteReport(options, results, out);
  return status;
}

}  // namespace checker
