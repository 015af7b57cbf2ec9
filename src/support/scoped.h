// Handles of the operating system released when their scope ends, on every
// way out: an opened registry key and a loaded module.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// A registry key opened for a probe and closed again.
class RegistryKey {
 public:
  RegistryKey() = default;
  ~RegistryKey() { Close(); }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // RegOpenKeyExW with options 0; true when the key opened.
  bool Open(platform::HKEY root, const char16_t* subKey, std::uint32_t access) {
    Close();
    return platform::RegOpenKeyExW(root, subKey, 0, access, &key_) == platform::ERROR_SUCCESS;
  }
  // A key that opened is closed once, here or by the destructor.
  void Close() {
    if (key_ != nullptr) platform::RegCloseKey(key_);
    key_ = nullptr;
  }

 private:
  platform::HKEY key_ = nullptr;
};

// A module loaded for the length of one step and freed after it.  Util.dll is
// not held by one: it stays loaded until the process ends.
class LoadedModule {
 public:
  // Takes over a module just loaded (or null, when the load failed).
  explicit LoadedModule(platform::HMODULE module) : module_(module) {}
  ~LoadedModule() {
    if (module_ != nullptr) platform::FreeLibrary(module_);
  }
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  platform::HMODULE get() const { return module_; }

 private:
  platform::HMODULE module_;
};
