// Message digests from the platform's cryptography library: OpenSSL's
// libcrypto on POSIX, CNG (bcrypt) on Windows.
#ifndef VELMARRA_BOOKS_DIGEST_H_
#define VELMARRA_BOOKS_DIGEST_H_

#include <array>
#include <string>
#include <string_view>

namespace velmarra {

using sha1_digest = std::array<unsigned char, 20>;
using sha256_digest = std::array<unsigned char, 32>;

sha1_digest sha1(std::string_view bytes);
sha256_digest sha256(std::string_view bytes);

// The digest in lower-case hexadecimal.
template <size_t N>
std::string to_hex(const std::array<unsigned char, N>& digest) {
  static constexpr std::string_view kHex = "0123456789abcdef";
  std::string out;
  out.reserve(N * 2);
  for (unsigned char b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

// The name-based UUID (version 5, SHA-1) of `name` in the URL namespace of
// RFC 4122, as "xxxxxxxx-xxxx-5xxx-yxxx-xxxxxxxxxxxx".
std::string url_uuid(std::string_view name);

}  // namespace velmarra

#endif  // VELMARRA_BOOKS_DIGEST_H_
