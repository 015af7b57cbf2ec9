// Runs the queries of the INI corpus through the real reader and writes one
// result line per query (format in inidiff_format.h).
//
//   inidiff_probe.exe <corpus directory> <output file>
//
// Exit code 0 when every query file was read and the output written, else 1
// with a line on stderr.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "config/launcher_ini.h"
#include "inidiff_format.h"

namespace {

// On Windows wchar_t is 16 bits wide like char16_t, so the cast changes the type alone. Nothing is
// copied: the pointer lives as long as the string behind it.
const wchar_t* W(const char16_t* text) {
  return reinterpret_cast<const wchar_t*>(text);
}

// Each char becomes one wide unit with no code page in between, so the text must be ASCII. Where
// char is signed, a byte such as 0xC9 would widen to 0xFFC9.
std::wstring Widen(const std::string& ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

// Goes back with loss: each UTF-16 unit from 0x80 up turns into one '?', so a surrogate pair
// prints as two.
std::string Narrow(const std::wstring& ascii) {
  std::string out;
  for (wchar_t c : ascii) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// The result tells whether the file could be opened. If it could not, bytes keeps its old content;
// an empty file gives true and an empty string.
bool ReadBytes(const std::wstring& path, std::string& bytes) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bytes.clear();
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(file);
  return true;
}

// CREATE_ALWAYS cuts an existing file to nothing first, so no line of an earlier run survives
// behind a shorter result.
bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

// Returns bare names, without the directory. A missing directory and one without a match both give
// an empty list, which wmain turns into an error.
std::vector<std::wstring> ListQueryFiles(const std::wstring& directory) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((directory + L"\\*.queries").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.push_back(found.cFileName);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // The order of the search depends on the file system; sorting gives the output the same line
  // order on each run.
  std::sort(names.begin(), names.end());
  return names;
}

// The three plain operations fill the local buffer and share the return at the end. The kWhole
// ones go through the launcher's own functions, whose answer brings its own buffer, so they return
// from inside the switch.
std::string RunQuery(const std::wstring& directory, const inidiff::Query& query) {
  std::wstring path = directory + L"\\" + Widen(query.target);
  std::replace(path.begin(), path.end(), L'/', L'\\');
  // Filled with kFill beforehand, so that a unit the reader leaves alone shows in the result line.
  // The comparison needs this to tell a missing second NUL from a written one.
  std::vector<char16_t> buffer(query.size, inidiff::kFill);
  wchar_t* out = reinterpret_cast<wchar_t*>(buffer.data());
  // No default (null) and an empty default are different questions to the reader, hence the
  // separate flag.
  const wchar_t* defaultValue = query.hasDefault ? W(query.defaultValue.c_str()) : nullptr;
  DWORD count = 0;
  switch (query.operation) {
    case inidiff::Operation::kValue:
      count = GetPrivateProfileStringW(W(query.section.c_str()), W(query.key.c_str()), defaultValue,
                                       out, query.size, path.c_str());
      break;
    case inidiff::Operation::kKeys:
      count = GetPrivateProfileStringW(W(query.section.c_str()), nullptr, defaultValue, out,
                                       query.size, path.c_str());
      break;
    case inidiff::Operation::kSection:
      count = GetPrivateProfileSectionW(W(query.section.c_str()), out, query.size, path.c_str());
      break;
    case inidiff::Operation::kWholeValue:
    case inidiff::Operation::kWholeKeys:
    case inidiff::Operation::kWholeSection: {
      const std::u16string iniPath(path.begin(), path.end());
      const IniAnswer answer =
          query.operation == inidiff::Operation::kWholeSection
              ? ReadWholeSection(iniPath, query.section.c_str(), query.size)
              : ReadWholeString(iniPath, query.section.c_str(),
                                query.operation == inidiff::Operation::kWholeValue
                                    ? query.key.c_str()
                                    : nullptr,
                                query.size);
      return inidiff::FormatResult(query, answer.count, answer.buffer.data(),
                                   static_cast<std::uint32_t>(answer.buffer.size())) +
             "\n";
    }
  }
  return inidiff::FormatResult(query, count, buffer.data()) + "\n";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: inidiff_probe <corpus directory> <output file>\n");
    return 1;
  }
  const std::wstring directory = argv[1];
  const std::vector<std::wstring> files = ListQueryFiles(directory);
  if (files.empty()) {
    std::fprintf(stderr, "no query files in %s\n", Narrow(directory).c_str());
    return 1;
  }
  // Results gather in memory and are written once at the end, so a file that cannot be read or
  // parsed leaves an earlier output file as it was.
  std::string output;
  for (const std::wstring& name : files) {
    std::string text;
    if (!ReadBytes(directory + L"\\" + name, text)) {
      std::fprintf(stderr, "cannot read %s\n", Narrow(name).c_str());
      return 1;
    }
    std::string error;
    const std::vector<inidiff::Query> queries = inidiff::ParseQueries(Narrow(name), text, error);
    if (!error.empty()) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    for (const inidiff::Query& query : queries) output += RunQuery(directory, query);
  }
  if (!WriteBytes(argv[2], output)) {
    std::fprintf(stderr, "cannot write %s\n", Narrow(argv[2]).c_str());
    return 1;
  }
  return 0;
}
