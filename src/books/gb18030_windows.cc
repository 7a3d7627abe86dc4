// Windows' GB18030 is code page 54936. The text goes through UTF-16 in
// pieces of about a mebibyte, cut where no character can be cut.
#include "base/windows_api.h"
// windows.h first.
#include <cstddef>
#include <string>

#include "base/utf16.h"
#include "books/gb18030.h"

namespace velmarra {

namespace {

constexpr UINT kGb18030 = 54936;
constexpr size_t kPiece = size_t{1} << 20;

// The end of the piece of `text` that starts at `at`: after about kPiece
// bytes, just after a byte below `below`, which stands for itself in the
// encoding and so ends a character.
size_t piece_end(std::string_view text, size_t at, unsigned char below) {
  size_t end = at + kPiece;
  if (end >= text.size()) return text.size();
  while (end < text.size() && static_cast<unsigned char>(text[end - 1]) >= below) ++end;
  return end;
}

}  // namespace

bool gb18030_available() { return IsValidCodePage(kGb18030) != 0; }

bool gb18030_to_utf8(std::string_view bytes, std::string* out) {
  std::wstring wide;
  // Bytes below 0x30 are ASCII in GB18030: no sequence of two or four bytes
  // holds one.
  for (size_t at = 0; at < bytes.size();) {
    const size_t end = piece_end(bytes, at, 0x30);
    const auto size = static_cast<int>(end - at);
    const int n =
        MultiByteToWideChar(kGb18030, MB_ERR_INVALID_CHARS, bytes.data() + at, size, nullptr, 0);
    if (n <= 0) return false;
    wide.resize(static_cast<size_t>(n));
    if (MultiByteToWideChar(kGb18030, MB_ERR_INVALID_CHARS, bytes.data() + at, size, wide.data(),
                            n) != n) {
      return false;
    }
    out->append(from_utf16(wide));
    at = end;
  }
  return true;
}

bool utf8_to_gb18030(std::string_view text, std::string* out) {
  std::string piece;
  // An ASCII byte is a character of its own in UTF-8.
  for (size_t at = 0; at < text.size();) {
    const size_t end = piece_end(text, at, 0x80);
    const std::wstring wide = to_utf16(text.substr(at, end - at));
    const auto size = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(kGb18030, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return false;
    piece.resize(static_cast<size_t>(n));
    if (WideCharToMultiByte(kGb18030, 0, wide.data(), size, piece.data(), n, nullptr, nullptr) !=
        n) {
      return false;
    }
    out->append(piece);
    at = end;
  }
  return true;
}

}  // namespace velmarra
