// The tools' file access on POSIX systems (see platform/tool_files.h).
#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/tool_files.h"

namespace platform {

namespace {

// The system's reason, in the small letters of the tool's messages.
std::string Reason(int error) {
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return text;
}

PathKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return PathKind::kFile;
  if (S_ISDIR(mode)) return PathKind::kFolder;
  return PathKind::kOther;
}

}  // namespace

PathInfo InspectPath(const std::string& path) {
  PathInfo info;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    info.error = Reason(errno);
    // A link that leads nowhere is there, but is nothing that can be read.
    if (lstat(path.c_str(), &st) == 0) info.kind = PathKind::kOther;
    return info;
  }
  info.kind = KindOf(st.st_mode);
  info.size = info.kind == PathKind::kFile ? static_cast<std::uintmax_t>(st.st_size) : 0;
  char* real = realpath(path.c_str(), nullptr);
  if (real != nullptr) {
    info.realPath = real;
    std::free(real);
  }
  return info;
}

PathInfo InspectFolderEntry(const std::string& folderPath, const std::string& folderReal,
                            const std::string& name) {
  const auto joined = [&name](const std::string& folder) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + '/' + name;
  };
  const std::string path = joined(folderPath);
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || folderReal.empty()) {
    return InspectPath(path);
  }
  PathInfo info;
  info.kind = KindOf(st.st_mode);
  info.size = info.kind == PathKind::kFile ? static_cast<std::uintmax_t>(st.st_size) : 0;
  info.realPath = joined(folderReal);
  return info;
}

ReadStatus ReadRegularFile(const std::string& path, std::uintmax_t limit, std::string* bytes,
                           std::string* error) {
  bytes->clear();
  // Without blocking: opening a pipe that nobody writes to would wait.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *error = Reason(errno);
    return ReadStatus::kFailed;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return ReadStatus::kNotRegular;
  }
  if (st.st_size > 0) {
    bytes->reserve(static_cast<std::size_t>(
        std::min<std::uintmax_t>(static_cast<std::uintmax_t>(st.st_size), limit)));
  }
  char chunk[1 << 16];
  ReadStatus status = ReadStatus::kRead;
  while (true) {
    const std::uintmax_t room = limit - bytes->size();
    // One byte more than the bound tells a file that holds more.
    const std::size_t want =
        static_cast<std::size_t>(room < sizeof chunk ? room + 1 : sizeof chunk);
    const ssize_t got = read(fd, chunk, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      *error = Reason(errno);
      status = ReadStatus::kFailed;
      break;
    }
    if (got == 0) break;
    if (static_cast<std::uintmax_t>(got) > room) {
      bytes->append(chunk, static_cast<std::size_t>(room));
      status = ReadStatus::kTooLarge;
      break;
    }
    bytes->append(chunk, static_cast<std::size_t>(got));
  }
  close(fd);
  return status;
}

bool ListFolder(const std::string& folder, std::size_t max, std::vector<std::string>* names,
                std::string* error) {
  names->clear();
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    *error = Reason(errno);
    return false;
  }
  errno = 0;
  while (names->size() <= max) {
    const dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names->push_back(name);
  }
  const int failure = errno;
  closedir(dir);
  if (failure != 0 && names->size() <= max) {
    *error = Reason(failure);
    return false;
  }
  return true;
}

namespace {

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

ReplaceStatus LookAt(const std::string& path, struct stat* target, std::string* error) {
  if (lstat(path.c_str(), target) != 0) {
    *error = Reason(errno);
    return ReplaceStatus::kFailed;
  }
  if (S_ISLNK(target->st_mode)) return ReplaceStatus::kLink;
  if (!S_ISREG(target->st_mode)) return ReplaceStatus::kNotRegular;
  if (target->st_nlink != 1) return ReplaceStatus::kHardLinks;
  if ((target->st_mode & S_IWUSR) == 0) return ReplaceStatus::kReadOnly;
  return ReplaceStatus::kReplaced;
}

}  // namespace

ReplaceStatus LookBeforeReplacing(const std::string& path, std::string* error) {
  struct stat target {};
  return LookAt(path, &target, error);
}

ReplaceStatus ReplaceRegularFile(const std::string& path, const std::string& bytes,
                                 std::string* error) {
  struct stat target {};
  const ReplaceStatus looked = LookAt(path, &target, error);
  if (looked != ReplaceStatus::kReplaced) return looked;
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const mode_t mode = target.st_mode & 07777;
  std::random_device random;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, ".launcher-check-%08x%08x", random(), random());
    temporary = folder + "." + name + suffix;
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
              mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    *error = "the new file could not be made (" + Reason(errno) + ")";
    return ReplaceStatus::kFailed;
  }
  struct stat made {};
  const bool own = fstat(fd, &made) == 0 && S_ISREG(made.st_mode) && made.st_nlink == 1 &&
                   made.st_dev == target.st_dev;
  bool written = own && fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
  const int writeError = errno;
  written = close(fd) == 0 && written;
  // The file is still the one looked at: nothing put a link in its place.
  struct stat again {};
  const bool same = lstat(path.c_str(), &again) == 0 && S_ISREG(again.st_mode) &&
                    again.st_dev == target.st_dev && again.st_ino == target.st_ino &&
                    again.st_nlink == 1;
  if (!own || !written || !same || rename(temporary.c_str(), path.c_str()) != 0) {
    const int failure = !own ? 0 : !written ? writeError : !same ? 0 : errno;
    unlink(temporary.c_str());
    *error = !own       ? "the new file is not the one made"
             : !same    ? "Launcher.ini changed while it was fixed"
             : !written ? "the new file could not be written (" + Reason(failure) + ")"
                        : "the new file could not replace it (" + Reason(failure) + ")";
    return ReplaceStatus::kFailed;
  }
  return ReplaceStatus::kReplaced;
}

char PathSeparator() {
  return '/';
}

}  // namespace platform
#endif
