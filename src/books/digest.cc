/*
 * Derives a UUID from a name by hashing a fixed namespace followed by the name, so equal names
 * give equal UUIDs.
 */
#include "books/digest.h"

#include <algorithm>

namespace velmarra {

std::string url_uuid(std::string_view name) {
  // 6ba7b811-9dad-11d1-80b4-00c04fd430c8, the URL namespace.
  static constexpr std::string_view kUrlNamespace{
      "\x6b\xa7\xb8\x11\x9d\xad\x11\xd1\x80\xb4\x00\xc0\x4f\xd4\x30\xc8", 16};
  // The namespace holds a zero byte, so its length is given explicitly above.
  std::string input(kUrlNamespace);
  input.append(name);
  const sha1_digest hash = sha1(input);
  std::array<unsigned char, 16> uuid{};
  // Keeps the first 16 of the hash's 20 bytes.
  std::copy_n(hash.begin(), uuid.size(), uuid.begin());
  uuid[6] = static_cast<unsigned char>((uuid[6] & 0x0F) | 0x50);  // version 5
  uuid[8] = static_cast<unsigned char>((uuid[8] & 0x3F) | 0x80);  // the RFC's variant
  const std::string hex = to_hex(uuid);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

}  // namespace velmarra
