// Whether a Windows test program runs under Wine, for the few answers where Wine differs
// from Windows; always false on Linux.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

namespace xytest {

inline bool under_wine() {
#ifdef _WIN32
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

}  // namespace xytest
