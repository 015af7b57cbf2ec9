#include "checker/bundle.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "checker/text_utf.h"
#include "platform/sim/sim_machine.h"

namespace fs = std::filesystem;

namespace {

char FoldCase(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// "/" to "\", runs of separators to one, no separator at either end.
std::string NormalisedRelative(const std::string& path) {
  std::string out;
  for (char c : path) {
    const char d = c == '/' ? '\\' : c;
    if (d == '\\' && (out.empty() || out.back() == '\\')) continue;
    out += d;
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

std::string Utf8Of(const fs::path& path) {
  const auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Up to limit bytes from the start; false when the file cannot be opened or
// read.
bool ReadBytes(const fs::path& path, std::uintmax_t limit, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->clear();
  char chunk[1 << 14];
  while (bytes->size() < limit) {
    const std::uintmax_t want =
        std::min<std::uintmax_t>(sizeof chunk, limit - static_cast<std::uintmax_t>(bytes->size()));
    in.read(chunk, static_cast<std::streamsize>(want));
    const std::streamsize got = in.gcount();
    if (got > 0) bytes->append(chunk, static_cast<std::size_t>(got));
    if (!in) return in.eof();
  }
  return true;
}

bool EndsWithIgnoringCase(const std::string& name, const std::string& suffix) {
  return name.size() >= suffix.size() &&
         SameIgnoringCase(name.substr(name.size() - suffix.size()), suffix);
}

void ReadFileInfo(const fs::path& path, BundleFile* file) {
  std::error_code ec;
  file->size = fs::file_size(path, ec);
  if (ec) file->size = 0;
  const bool whole =
      EndsWithIgnoringCase(file->name, ".dll") || SameIgnoringCase(file->name, "Launcher.exe");
  std::string bytes;
  if (!ReadBytes(path, whole ? kBundleWholeFileLimit : kBundleHeaderBytes, &bytes)) {
    file->readable = false;
    file->pe.problem = "it cannot be read";
    return;
  }
  file->pe = ReadPeInfo(bytes);
}

}  // namespace

const BundleFile* BundleFolder::Find(const std::string& relativePath) const {
  // As Windows finds it: sim::FileKey resolves and folds both names.
  const std::u16string wanted = sim::FileKey(FromUtf8(relativePath));
  for (const BundleFile& file : files) {
    if (sim::FileKey(FromUtf8(file.name)) == wanted) return &file;
  }
  return nullptr;
}

bool LoadBundleFolder(const std::string& folderUtf8, BundleFolder* bundle, std::string* error) {
  *bundle = BundleFolder{};
  bundle->folder = folderUtf8;
  const fs::path root = fs::u8path(folderUtf8);
  std::error_code ec;
  const fs::file_status status = fs::status(root, ec);
  if (ec || !fs::exists(status)) {
    *error = folderUtf8 + ": no such folder";
    return false;
  }
  if (!fs::is_directory(status)) {
    *error = folderUtf8 + ": not a folder";
    return false;
  }

  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    *error = folderUtf8 + ": the folder cannot be listed (" + ec.message() + ")";
    return false;
  }
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    if (bundle->files.size() >= kBundleFileLimit) {
      bundle->listCut = true;
      break;
    }
    BundleFile file;
    file.name = NormalisedRelative(Utf8Of(it->path().lexically_relative(root)));
    std::error_code statusError;
    const fs::file_status entry = it->status(statusError);
    file.isDirectory = !statusError && fs::is_directory(entry);
    if (file.isDirectory) {
      file.pe.problem = "a folder";
      // A link to a folder is listed but not entered.
      if (it->is_symlink(statusError)) it.disable_recursion_pending();
    } else if (!statusError && fs::is_regular_file(entry)) {
      ReadFileInfo(it->path(), &file);
    } else {
      // A pipe, a device or a broken link: never opened, as reading it may block.
      file.readable = false;
      file.pe.problem = "not a regular file";
    }
    bundle->files.push_back(std::move(file));
  }
  std::sort(bundle->files.begin(), bundle->files.end(),
            [](const BundleFile& a, const BundleFile& b) { return a.name < b.name; });

  const BundleFile* ini = bundle->Find("Launcher.ini");
  if (ini == nullptr) return true;
  if (ini->isDirectory) {
    bundle->iniIsDirectory = true;
    return true;
  }
  const fs::path iniPath = root / fs::u8path(ini->name);
  if (!ini->readable) {
    *error = folderUtf8 + ": Launcher.ini cannot be read (" + ini->pe.problem + ")";
    return false;
  }
  if (ini->size > kBundleIniLimit) {
    *error = folderUtf8 + ": Launcher.ini is " + std::to_string(ini->size) +
             " bytes, more than the checker reads (" + std::to_string(kBundleIniLimit) + ")";
    return false;
  }
  if (!ReadBytes(iniPath, kBundleIniLimit + 1, &bundle->iniBytes)) {
    *error = folderUtf8 + ": Launcher.ini cannot be read";
    return false;
  }
  if (bundle->iniBytes.size() > kBundleIniLimit) {
    *error = folderUtf8 + ": Launcher.ini is larger than the checker reads (" +
             std::to_string(kBundleIniLimit) + " bytes)";
    return false;
  }
  bundle->hasIni = true;
  return true;
}
