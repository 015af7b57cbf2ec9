// The one list of names that Windows treats as its own DLLs: the known DLLs
// (which the loader never takes from a program's folder), the other DLLs of
// the system folder that programs commonly import, and the API set contract
// names (api-ms-win-*, ext-ms-win-*), which the loader resolves without any
// file.  The bundle check uses it both ways: a DLL that Util.dll imports must
// lie beside it or be one of these, and a DLL in the bundle that bears one of
// these names is a planted system DLL.
#pragma once

#include <string>
#include <vector>

// name is a file name such as "VERSION.dll"; letter case does not matter
// (ASCII folding, as the loader's names are ASCII).
bool IsWindowsSystemDll(const std::string& name);

// Only the known DLLs: these are mapped from the system's own section and
// never searched for in any folder.
bool IsKnownDll(const std::string& name);

// The list itself, lower case, for messages and tests.
const std::vector<std::string>& WindowsSystemDllNames();
