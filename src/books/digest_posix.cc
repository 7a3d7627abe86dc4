#include <openssl/evp.h>

#include <cstdlib>

#include "books/digest.h"

namespace velmarra {

namespace {

template <size_t N>
std::array<unsigned char, N> digest(const EVP_MD* md, std::string_view bytes) {
  std::array<unsigned char, N> out{};
  unsigned int size = 0;
  // Fails only when memory runs out, which the rest of the program does not
  // survive either.
  if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &size, md, nullptr) != 1 || size != N) {
    std::abort();
  }
  return out;
}

}  // namespace

sha1_digest sha1(std::string_view bytes) { return digest<20>(EVP_sha1(), bytes); }

sha256_digest sha256(std::string_view bytes) { return digest<32>(EVP_sha256(), bytes); }

}  // namespace velmarra
