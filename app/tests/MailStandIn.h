// The stand-in mail client (MapiStandIn.c): registered in the test prefix as
// the Simple MAPI provider, it writes what it was given to the file named by
// TOVANI_MAPI_LOG and answers the result in TOVANI_MAPI_RESULT.
#pragma once
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "TempDir.h"
#include "Utf8.h"

inline void SetEnv(const char16_t* name, const std::string& value) {
  auto v = Utf8ToUtf16(value);
  SetEnvironmentVariableW(reinterpret_cast<LPCWSTR>(name), value.empty() ? nullptr : reinterpret_cast<LPCWSTR>(v.c_str()));
}

// Registers the stand-in before the system's MAPI library is first loaded:
// the library reads the registered client when it starts.
inline void RegisterMailStandIn() {
  static bool done = [] {
    auto set = [](const char16_t* key, const char16_t* name, const std::u16string& value) {
      HKEY k;
      if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(key), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k,
                          nullptr) != ERROR_SUCCESS)
        return;
      RegSetValueExW(k, reinterpret_cast<LPCWSTR>(name), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     (value.size() + 1) * sizeof(char16_t));
      RegCloseKey(k);
    };
    set(u"Software\\Clients\\Mail", nullptr, u"TovaniTestMail");
    set(u"Software\\Clients\\Mail\\TovaniTestMail", u"DLLPath",
        Utf8ToUtf16(TempDir::WinName(std::string(TOVANI_TEST_BINARY_DIR) + "/tovmapi.dll.so")));
    return true;
  }();
  (void)done;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}
