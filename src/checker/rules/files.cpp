// The file each run key names: where it lies, what it is, and how Windows
// starts it.
#include <vector>

#include "checker/rules/check_run.h"
#include "checker/core/check_text.h"
#include "checker/bundle/file_model.h"
#include "checker/core/text_utf.h"
#include "platform/platform.h"
#include "platform/sim/sim_machine.h"
#include "support/text.h"

namespace checker {

// A link in the bundle that leads out of it: the checker never reads what it
// points to, and on the customer's machine it points elsewhere or nowhere.
void Checker::CheckLinks() {
  for (const BundleFile& file : bundle_.files) {
    if (!file.leavesBundle) continue;
    Add(RuleId::kLinkLeavesBundle, Severity::kError, 0, 0,
        Q(file.name) +
            " is a link to outside the bundle folder: the checker does not follow it, and a "
            "copy of the bundle on another machine holds whatever lies there, or nothing; put "
            "the file itself into the bundle");
  }
}

// Fills plan->file and plan->fileKind on every path, so plan must not be null. The tests run from
// the key's text alone to the file itself, and the first that settles what the key names returns.
void Checker::CheckFile(const ArchReads& arch, const EntryReads& entry, std::size_t line,
                        int windows, PlanEntry* plan) {
  const std::string key = Utf8(entry.key);
  std::string relative;
  if (!ResolveKey(key, &relative)) {
    plan->file = "outside the bundle folder";
    plan->fileKind = "outside";
    Add(RuleId::kKeyLeavesBundle, Severity::kError, line, windows,
        Q(key) +
            " reaches outside the bundle folder: the launcher starts whatever lies there "
            "on the customer's machine, elevated; keep every patch in the bundle");
    return;
  }
  // Asked before the bundle is searched: a file that does bear a device's name would otherwise be
  // found and described as the patch.
  if (sim::IsDeviceName(entry.key)) {
    plan->file = "a device, no file";
    plan->fileKind = "none";
    Add(RuleId::kPatchDeviceName, Severity::kError, line, windows,
        Q(key) +
            " is named like a device: on Windows it names the device, never a file of the "
            "bundle, and the start fails there; rename the patch");
    return;
  }
  // The characters left for the folder's path, with one kept back so that the whole stays below
  // 260. A key of 200 leaves 59, and a folder of 60 makes 260. The size test keeps the unsigned
  // subtraction from wrapping round for a very long key.
  const std::size_t room =
      entry.key.size() < platform::MAX_PATH ? platform::MAX_PATH - 1 - entry.key.size() : 0;
  // The shortest folder, a drive's root such as "C:\", takes 3 characters, so a key of 257 or more
  // fits nowhere. Keys of 160 to 256 get the warning. Neither finding returns: the file is still
  // looked up.
  if (room < 3) {
    Add(RuleId::kPathTooLong, Severity::kError, line, windows,
        Q(key) + " is " + std::to_string(entry.key.size()) +
            " characters long: with any folder before it the patch's path reaches 260 "
            "characters, and the launcher passes it over as missing");
  } else if (room < 100) {
    Add(RuleId::kPathTooLong, Severity::kWarning, line, windows,
        Q(key) + " is " + std::to_string(entry.key.size()) +
            " characters long: when the bundle folder's path (with its final backslash) is "
            "longer than " +
            std::to_string(room) +
            " characters, the patch's path reaches 260 and the launcher passes it over as "
            "missing");
  }
  const BundleFile* file = bundle_.Find(relative);
  if (file == nullptr) {
    plan->file = "missing";
    plan->fileKind = "missing";
    Add(RuleId::kPatchMissing, Severity::kError, line, windows,
        "no file " + Q(relative) + " in the bundle: the launcher passes " + Q(key) +
            " over (only its two log lines), and the summary does not mention it" +
            TwiceNamedHint(relative));
    return;
  }
  // No finding here, since CheckLinks reports the link itself; a second one would say the same for
  // each key that names it.
  if (file->leavesBundle) {
    plan->file = "a link to outside the bundle folder (not followed)";
    plan->fileKind = "outside";
    return;
  }
  // The answer depends on whether the system is 64-bit, so the same file may be described
  // differently for the two architectures. A finding comes only with some kinds of start.
  const FileStart start = HowWindowsStarts(*file, relative, arch.os64);
  plan->file = start.what;
  plan->fileKind = start.kind;
  if (start.finding) Add(*start.finding, start.severity, line, windows, start.message);
}

// Explorer hides known extensions, so "x.exe" saved as "x.exe.exe" looks
// right there: the other name of a missing file, when the bundle has it.
std::string Checker::TwiceNamedHint(const std::string& relative) const {
  // For a missing "fix.exe" this looks for "fix.exe.exe". A name without an extension has no such
  // twin and gets no hint.
  const std::string extension = LowerExtension(relative);
  if (extension.empty()) return "";
  std::vector<std::string> others = {relative + "." + extension};
  const std::string doubled = "." + extension + "." + extension;
  const std::string folded = Utf8(ToLowerAscii(FromUtf8(relative)));
  // For a missing "fix.exe.exe" the shorter "fix.exe" is tried too: 11 characters less 3 and the
  // dot leave 7. The comparison ignores ASCII case, but the cut is made in the name as written.
  // The size test asks for something before the doubled extension.
  if (folded.size() > doubled.size() &&
      folded.compare(folded.size() - doubled.size(), doubled.size(), doubled) == 0) {
    others.push_back(relative.substr(0, relative.size() - extension.size() - 1));
  }
  for (const std::string& other : others) {
    const BundleFile* file = bundle_.Find(other);
    if (file != nullptr) {
      return "; the bundle has " + Q(file->name) +
             ": Explorer hides known extensions, so the extension was likely written twice or "
             "left out";
    }
  }
  return "";
}

}  // namespace checker
