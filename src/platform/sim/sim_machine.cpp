#include "platform/sim/sim_machine.h"

#include <cstdio>
#include <cstring>

#include "platform/sim/sim_ini.h"

namespace sim {
namespace {

MachineState g_machine;
std::uint32_t g_lastError = 0;
int g_pendingMessages = 0;
std::uintptr_t g_nextHandle = 0x1000;

struct ProcessState {
  ProgramBehaviour behaviour;
  int waitsLeft = 0;
  bool callbackDone = false;
};
std::map<std::uintptr_t, ProcessState> g_processes;
std::map<std::uintptr_t, std::u16string> g_libraries;  // util libraries by handle
const UtilLibrary* g_currentUtil = nullptr;
std::map<std::uintptr_t, std::size_t> g_snapshots;  // the next process of each snapshot
std::map<std::uintptr_t, std::u16string> g_openKeys;  // keys opened for writing

constexpr std::uintptr_t kKernel32 = 0x77000000;

std::u16string Key(const std::u16string& path) {
  std::u16string key = path;
  for (char16_t& c : key) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  }
  return key;
}

std::u16string ParentOf(const std::u16string& path) {
  const std::size_t slash = path.rfind(u'\\');
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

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

std::int32_t FakeIsRunInsofHL() {
  g_machine.libraryCalls.push_back("fnIsRunInsofHL");
  return g_currentUtil != nullptr ? g_currentUtil->isRunningAnswer : 0;
}

std::int32_t FakeTerminateHL() {
  g_machine.libraryCalls.push_back("fnTerminateHL");
  return g_currentUtil != nullptr ? g_currentUtil->terminateAnswer : 0;
}

std::u16string Text(const char16_t* text) { return text != nullptr ? text : u""; }

// What the INI reader finds at a path: the file's bytes, no bytes for a file
// that is not there, and nothing at all (null) for a path it cannot open, a
// directory or one whose folder is missing.
const std::string* IniFileAt(const char16_t* path) {
  static const std::string kNoFile;
  const std::u16string key = Key(Text(path));
  const auto it = g_machine.files.find(key);
  if (it != g_machine.files.end()) return &it->second;
  if (g_machine.directories.count(key) != 0 || g_machine.directories.count(ParentOf(key)) == 0) {
    return nullptr;
  }
  return &kNoFile;
}

}  // namespace

std::u16string FullPath(const std::u16string& path) {
  // A drive or a UNC path stands as it is; a path from the root takes the
  // current directory's drive; anything else is joined to the current
  // directory.  No "." or ".." is folded.
  if ((path.size() >= 3 && path[1] == u':' && path[2] == u'\\') || path.compare(0, 2, u"\\\\") == 0) {
    return path;
  }
  if (!path.empty() && path[0] == u'\\') return g_machine.currentDirectory.substr(0, 2) + path;
  return g_machine.currentDirectory + u"\\" + path;
}

MachineState& Machine() { return g_machine; }

void ResetMachine() {
  g_machine = MachineState{};
  g_lastError = 0;
  g_pendingMessages = 0;
  g_processes.clear();
  g_libraries.clear();
  g_currentUtil = nullptr;
  g_snapshots.clear();
  g_openKeys.clear();
  for (const char16_t* dir : {u"C:", u"C:\\Patches", u"C:\\Users", u"C:\\Users\\u",
                              u"C:\\Users\\u\\Temp", u"C:\\Windows"}) {
    g_machine.directories.insert(Key(dir));
  }
  AddFile(u"C:\\Patches\\Launcher.exe", "MZ");
}

void AddFile(const std::u16string& path, const std::string& bytes) {
  g_machine.files[Key(path)] = bytes;
}

void AddIni(const std::string& text) { AddFile(u"C:\\Patches\\Launcher.ini", text); }

void AddProgram(const std::u16string& path, ProgramBehaviour behaviour) {
  AddFile(path, "MZ");
  g_machine.programs[Key(path)] = std::move(behaviour);
}

std::string ReadFile(const std::u16string& path) {
  const auto it = g_machine.files.find(Key(path));
  return it == g_machine.files.end() ? std::string() : it->second;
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
  if (from < bytes.size()) lines.push_back(bytes.substr(from) + "<no CR LF>");
  return lines;
}

std::u16string U(const std::string& ascii) {
  std::u16string text;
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
  g_machine.calls.push_back("GetPrivateProfileStringW:" + sim::A(sim::Text(section)) + ":" +
                            (key != nullptr ? sim::A(key) : std::string("<keys>")));
  return sim::IniGetString(sim::IniFileAt(path), section, key, defaultValue, buffer, size);
}

std::uint32_t GetPrivateProfileSectionW(const char16_t* section, char16_t* buffer,
                                        std::uint32_t size, const char16_t* path) {
  g_machine.calls.push_back("GetPrivateProfileSectionW:" + sim::A(sim::Text(section)));
  return sim::IniGetSection(sim::IniFileAt(path), section, buffer, size);
}

std::int32_t RegOpenKeyExW(HKEY root, const char16_t* subKey, std::uint32_t options,
                           std::uint32_t samDesired, HKEY* result) {
  g_machine.registryOpens.push_back({sim::Text(subKey), samDesired});
  *result = nullptr;
  if (root != HkeyLocalMachine() || options != 0) return 87;  // ERROR_INVALID_PARAMETER
  const bool views = g_machine.nativeArchitecture != PROCESSOR_ARCHITECTURE_INTEL;
  bool use64 = false;
  if (views) {
    use64 = g_machine.process64;
    if (samDesired & KEY_WOW64_64KEY) use64 = true;
    if (samDesired & KEY_WOW64_32KEY) use64 = false;
  }
  const std::set<std::u16string>& view = use64 ? g_machine.registry64 : g_machine.registry32;
  for (const std::u16string& k : view) {
    if (sim::Key(k) == sim::Key(sim::Text(subKey))) {
      *result = reinterpret_cast<HKEY>(sim::g_nextHandle++);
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
  const std::u16string name = (use64 ? u"64:" : u"32:") + sim::Text(subKey);
  g_machine.writtenKeys[name];
  const auto handle = sim::g_nextHandle++;
  sim::g_openKeys[handle] = name;
  ++g_machine.openRegistryKeys;
  *result = reinterpret_cast<HKEY>(handle);
  return ERROR_SUCCESS;
}

std::int32_t RegSetValueExW(HKEY key, const char16_t* valueName, std::uint32_t type,
                            const void* data, std::uint32_t size) {
  const auto open = sim::g_openKeys.find(reinterpret_cast<std::uintptr_t>(key));
  if (open == sim::g_openKeys.end()) return 6;
  g_machine.writtenKeys[open->second][sim::Text(valueName)] = {
      type, std::string(static_cast<const char*>(data), size)};
  return ERROR_SUCCESS;
}

std::int32_t RegCloseKey(HKEY key) {
  if (key == nullptr) return 6;  // ERROR_INVALID_HANDLE
  sim::g_openKeys.erase(reinterpret_cast<std::uintptr_t>(key));
  --g_machine.openRegistryKeys;
  return ERROR_SUCCESS;
}

HWND FindWindowW(const char16_t* className, const char16_t* windowName) {
  g_machine.windowQueries.push_back(className != nullptr ? u"class:" + sim::Text(className)
                                                         : u"title:" + sim::Text(windowName));
  for (const sim::Window& window : g_machine.windows) {
    const bool classMatches = className == nullptr || window.className == className;
    const bool titleMatches = windowName == nullptr || window.title == windowName;
    if (classMatches && titleMatches) return reinterpret_cast<HWND>(0x2000);
  }
  return nullptr;
}

std::int32_t PeekMessageW(MSG* msg, HWND window, std::uint32_t filterMin,
                          std::uint32_t filterMax, std::uint32_t removeFlags) {
  const bool taken = window == nullptr && filterMin == 0 && filterMax == 0 &&
                     removeFlags == PM_REMOVE && sim::g_pendingMessages > 0;
  if (taken) {
    --sim::g_pendingMessages;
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
  g_machine.launches.push_back({info->fMask, info->hwnd != nullptr, sim::Text(info->lpVerb),
                                sim::Text(info->lpFile), sim::Text(info->lpParameters),
                                info->lpParameters != nullptr, info->lpDirectory != nullptr,
                                info->nShow});
  info->hProcess = nullptr;
  const auto it = g_machine.programs.find(sim::Key(sim::Text(info->lpFile)));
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
    sim::g_lastError = behaviour.startError;
    return 0;
  }
  if (behaviour.startsNoProcess) return 1;
  const auto handle = sim::g_nextHandle++;
  sim::g_processes[handle] = {behaviour, behaviour.waitsBeforeExit, false};
  ++g_machine.openProcessHandles;
  info->hProcess = reinterpret_cast<HANDLE>(handle);
  return 1;
}

std::uint32_t WaitForSingleObject(HANDLE handle, std::uint32_t milliseconds) {
  g_machine.calls.push_back("WaitForSingleObject:" + std::to_string(milliseconds));
  ++g_machine.waits;
  sim::g_pendingMessages += g_machine.queuedMessages;
  const auto it = sim::g_processes.find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == sim::g_processes.end()) {
    sim::g_lastError = 6;
    return WAIT_FAILED;
  }
  sim::ProcessState& process = it->second;
  if (!process.callbackDone) {
    process.callbackDone = true;
    if (process.behaviour.whileRunning) process.behaviour.whileRunning();
  }
  if (process.behaviour.waitFails) {
    sim::g_lastError = 6;
    return WAIT_FAILED;
  }
  if (process.waitsLeft > 0) {
    --process.waitsLeft;
    return WAIT_TIMEOUT;
  }
  return WAIT_OBJECT_0;
}

std::int32_t GetExitCodeProcess(HANDLE process, std::uint32_t* exitCode) {
  g_machine.calls.push_back("GetExitCodeProcess");
  const auto it = sim::g_processes.find(reinterpret_cast<std::uintptr_t>(process));
  if (it == sim::g_processes.end() || it->second.behaviour.exitCodeUnreadable) {
    sim::g_lastError = 5;
    return 0;
  }
  *exitCode = it->second.waitsLeft > 0 ? 259u : it->second.behaviour.exitCode;
  return 1;
}

std::int32_t CloseHandle(HANDLE handle) {
  g_machine.calls.push_back("CloseHandle");
  if (sim::g_snapshots.erase(reinterpret_cast<std::uintptr_t>(handle)) != 0) return 1;
  if (sim::g_processes.erase(reinterpret_cast<std::uintptr_t>(handle)) == 0) return 0;
  --g_machine.openProcessHandles;
  return 1;
}

std::uint32_t GetLastError() { return sim::g_lastError; }

HANDLE CreateToolhelp32Snapshot(std::uint32_t flags, std::uint32_t) {
  g_machine.calls.push_back("CreateToolhelp32Snapshot");
  if (flags != TH32CS_SNAPPROCESS) return nullptr;
  const auto handle = sim::g_nextHandle++;
  sim::g_snapshots[handle] = 0;
  return reinterpret_cast<HANDLE>(handle);
}

std::int32_t Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry) {
  const auto it = sim::g_snapshots.find(reinterpret_cast<std::uintptr_t>(snapshot));
  if (it == sim::g_snapshots.end() || it->second >= g_machine.processes.size()) return 0;
  if (entry->dwSize != sizeof(PROCESSENTRY32W)) return 0;
  sim::CopyOut(g_machine.processes[it->second++], entry->szExeFile, MAX_PATH);
  return 1;
}

std::int32_t Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry) {
  const auto it = sim::g_snapshots.find(reinterpret_cast<std::uintptr_t>(snapshot));
  if (it == sim::g_snapshots.end()) return 0;
  it->second = 0;
  return Process32NextW(snapshot, entry);
}

void Sleep(std::uint32_t milliseconds) {
  g_machine.calls.push_back("Sleep:" + std::to_string(milliseconds));
  g_machine.sleptMilliseconds += milliseconds;
  if (g_machine.whileSleeping) g_machine.whileSleeping(g_machine.sleptMilliseconds);
}

const char16_t* GetCommandLineW() { return g_machine.commandLine.c_str(); }

void GetSystemTime(SYSTEMTIME* time) { *time = g_machine.systemTime; }

std::uint32_t GetModuleFileNameW(HMODULE, char16_t* buffer, std::uint32_t size) {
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
  const std::u16string key = sim::Key(sim::Text(path));
  if (g_machine.directories.count(key) != 0) return 0x10;  // FILE_ATTRIBUTE_DIRECTORY
  if (g_machine.files.count(key) != 0) return 0x80;        // FILE_ATTRIBUTE_NORMAL
  return INVALID_FILE_ATTRIBUTES;
}

bool AppendToFile(const char16_t* path, const std::string& bytes) {
  const std::u16string full = sim::FullPath(sim::Text(path));
  const std::u16string key = sim::Key(full);
  g_machine.appends.push_back({full, bytes, false});
  if (g_machine.directories.count(sim::ParentOf(key)) == 0 ||
      g_machine.directories.count(key) != 0 || g_machine.readOnlyFiles.count(key) != 0) {
    return false;
  }
  g_machine.appends.back().written = true;
  std::string& file = g_machine.files[key];
  if (!file.empty() && file.back() == '\x1A') file.pop_back();
  file += bytes;
  return true;
}

namespace {

HMODULE LoadLibraryAt(const std::u16string& name) {
  const std::u16string key = sim::Key(name);
  if (key == u"kernel32.dll") {
    if (g_machine.kernel32LoadFails) {
      sim::g_lastError = 126;  // ERROR_MOD_NOT_FOUND
      return nullptr;
    }
    ++g_machine.loadedModules[key];
    return reinterpret_cast<HMODULE>(sim::kKernel32);
  }
  const auto it = g_machine.libraries.find(key);
  if (it == g_machine.libraries.end() || !it->second.loadable) {
    sim::g_lastError = it == g_machine.libraries.end() ? 126 : 193;  // ERROR_BAD_EXE_FORMAT
    return nullptr;
  }
  // A module loaded again keeps its handle, as on Windows.
  for (const auto& [handle, loaded] : sim::g_libraries) {
    if (loaded == key) {
      ++g_machine.loadedModules[key];
      return reinterpret_cast<HMODULE>(handle);
    }
  }
  const auto handle = sim::g_nextHandle++;
  sim::g_libraries[handle] = key;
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
    sim::g_lastError = 127;  // ERROR_PROC_NOT_FOUND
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
  if (file != nullptr || (g_machine.dllSearchFlagsUnsupported && (flags & kSearchFlags) != 0)) {
    sim::g_lastError = ERROR_INVALID_PARAMETER;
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
  const auto lib = sim::g_libraries.find(handle);
  if (lib == sim::g_libraries.end()) return nullptr;
  const sim::UtilLibrary& util = g_machine.libraries[lib->second];
  sim::g_currentUtil = &util;
  if (std::strcmp(procName, "fnIsRunInsofHL") == 0 && util.exportsIsRunning) {
    return reinterpret_cast<FARPROC>(&sim::FakeIsRunInsofHL);
  }
  if (std::strcmp(procName, "fnTerminateHL") == 0 && util.exportsTerminate) {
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
    const auto lib = sim::g_libraries.find(handle);
    if (lib == sim::g_libraries.end()) return 0;
    key = lib->second;
  }
  const auto count = g_machine.loadedModules.find(key);
  if (count == g_machine.loadedModules.end()) return 0;
  if (--count->second == 0) {
    g_machine.loadedModules.erase(count);
    if (handle != sim::kKernel32) sim::g_libraries.erase(handle);
  }
  return 1;
}

HANDLE CreateMutexW(const void* attributes, std::int32_t, const char16_t* name) {
  const std::u16string text = sim::Text(name);
  g_machine.calls.push_back("CreateMutexW:" + sim::A(text));
  g_machine.mutexNames.push_back(text);
  if (attributes != nullptr) {
    sim::g_lastError = ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  if (g_machine.globalMutexDenied && text.compare(0, 7, u"Global\\") == 0) {
    sim::g_lastError = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  sim::g_lastError = g_machine.heldMutexes.count(text) != 0 ? ERROR_ALREADY_EXISTS : 0;
  return reinterpret_cast<HANDLE>(sim::g_nextHandle++);
}

std::int32_t LCMapStringW(std::uint32_t locale, std::uint32_t mapFlags, const char16_t* source,
                          std::int32_t sourceLength, char16_t* destination,
                          std::int32_t destinationLength) {
  // Capitals of the ASCII and Latin-1 letters; every other character stays.
  if (locale != LOCALE_INVARIANT || mapFlags != LCMAP_UPPERCASE || source == nullptr ||
      sourceLength < 0 || destination == nullptr || destinationLength < sourceLength) {
    sim::g_lastError = ERROR_INVALID_PARAMETER;
    return 0;
  }
  for (std::int32_t i = 0; i < sourceLength; ++i) {
    char16_t c = source[i];
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
      c = static_cast<char16_t>(c - 0x20);
    } else if (c == 0xFF) {
      c = 0x178;
    }
    destination[i] = c;
  }
  return sourceLength;
}

std::int32_t MessageBoxW(HWND owner, const char16_t* text, const char16_t* caption,
                         std::uint32_t type) {
  g_machine.calls.push_back("MessageBoxW");
  g_machine.boxes.push_back({sim::Text(text), sim::Text(caption), type, owner != nullptr});
  g_machine.boxes.back().captionPresent = caption != nullptr;
  std::int32_t answer = IDOK;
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
