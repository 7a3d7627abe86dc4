/*
 * Words an error by its category: errno values go to the shared errno_message(), system codes to
 * FormatMessageW and on to UTF-8, and the rest to their own category.
 */
#include <string>

#include "base/system_message.h"
#include "base/utf16.h"
#include "base/windows_api.h"

namespace velmarra {

namespace {

// Windows' own text for `code`, in the user's language, as UTF-8 without
// its line end.
std::string windows_message(DWORD code) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system stores the address of a new buffer in `text`, hence the cast;
  // LocalFree must release it. IGNORE_INSERTS leaves placeholders such as %1 alone, as no
  // arguments are passed.
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  if (n > 0 && text != nullptr) out = from_utf16(std::wstring_view(text, n));
  if (text != nullptr) LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) {
    out.pop_back();
  }
  if (out.empty()) out = "error " + std::to_string(code);
  return out;
}

}  // namespace

std::string system_message(const std::error_code& error) {
  if (error.category() == std::generic_category()) return errno_message(error.value());
  if (error.category() == std::system_category()) {
    return windows_message(static_cast<DWORD>(error.value()));
  }
  return error.message();
}

}  // namespace velmarra
