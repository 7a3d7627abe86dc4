#include "base/windows_api.h"
// These build on windows.h.
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/utf16.h"
#include "settings/platform.h"

namespace velmarra {

namespace {

// A string value of the user's Internet Options; empty when missing.
std::wstring internet_option(const wchar_t* name) {
  static constexpr wchar_t kKey[] =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  DWORD size = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, kKey, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
          ERROR_SUCCESS ||
      size < sizeof(wchar_t)) {
    return {};
  }
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (RegGetValueW(HKEY_CURRENT_USER, kKey, name, RRF_RT_REG_SZ, nullptr, value.data(), &size) !=
      ERROR_SUCCESS) {
    return {};
  }
  value.resize(wcsnlen(value.c_str(), value.size()));
  return value;
}

bool proxy_enabled() {
  DWORD enabled = 0;
  DWORD size = sizeof enabled;
  return RegGetValueW(
             HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
             L"ProxyEnable", RRF_RT_REG_DWORD, nullptr, &enabled, &size) == ERROR_SUCCESS &&
         enabled != 0;
}

}  // namespace

// The narrow arguments follow the active code page; the wide command line
// holds what was typed whatever it is.
std::vector<std::string> command_line_arguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(from_utf16(wide[i]));
  LocalFree(static_cast<HLOCAL>(wide));
  return args;
}

std::string environment_variable(const char* name) {
  std::wstring wide_name = to_utf16(name);
  const wchar_t* value = _wgetenv(wide_name.c_str());
  return value != nullptr ? from_utf16(value) : "";
}

std::vector<std::string> default_settings_files() {
  std::vector<std::string> files;
  std::wstring exe(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (n == 0) break;
    if (n < exe.size()) {
      exe.resize(n);
      size_t slash = exe.find_last_of(L"\\/");
      if (slash != std::wstring::npos)
        files.push_back(from_utf16(exe.substr(0, slash + 1)) + "velmarra.ini");
      break;
    }
    exe.resize(exe.size() * 2);
  }
  std::string app_data = environment_variable("APPDATA");
  if (!app_data.empty()) files.push_back(app_data + "\\Velmarra\\velmarra.ini");
  return files;
}

proxy_choice system_proxy() {
  if (!proxy_enabled()) return {};
  return proxy_from_system(from_utf16(internet_option(L"ProxyServer")),
                           from_utf16(internet_option(L"ProxyOverride")));
}

file_head read_file_head(const std::string& path, size_t limit) {
  file_head head;
  std::wstring wide = to_utf16(path);
  std::FILE* file = _wfopen(wide.c_str(), L"rb");
  if (file == nullptr) {
    head.error = std::error_code(errno, std::generic_category());
    // The C library refuses a folder as a denied access.
    DWORD attributes = GetFileAttributesW(wide.c_str());
    head.folder =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return head;
  }
  char buffer[4096];
  while (head.bytes.size() <= limit) {
    size_t want = std::min(sizeof buffer, limit + 1 - head.bytes.size());
    size_t got = std::fread(buffer, 1, want, file);
    head.bytes.append(buffer, got);
    if (got < want) {
      if (std::ferror(file)) head.error = std::error_code(errno, std::generic_category());
      break;
    }
  }
  std::fclose(file);
  if (head.bytes.size() > limit) {
    head.longer = true;
    head.bytes.resize(limit);
  }
  return head;
}

// libcurl turns host names in other scripts into their ASCII form through
// IdnToAscii from UTF-8 of its own; the C library's locale plays no part.
void use_utf8_text() {}

}  // namespace velmarra
