// The tools' file access on POSIX systems (see platform/tool_files.h).
#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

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

char PathSeparator() {
  return '/';
}

}  // namespace platform
#endif
