#include "base/windows_api.h"
// windows.h first.
#include <bcrypt.h>

#include <algorithm>
#include <cstdlib>

#include "books/digest.h"

namespace velmarra {

namespace {

template <size_t N>
std::array<unsigned char, N> digest(const wchar_t* algorithm, std::string_view bytes) {
  std::array<unsigned char, N> out{};
  BCRYPT_ALG_HANDLE provider = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&provider, algorithm, nullptr, 0)) &&
            BCRYPT_SUCCESS(BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0));
  // BCryptHashData takes at most 4 GiB a call.
  for (size_t at = 0; ok && at < bytes.size();) {
    const auto n = static_cast<ULONG>(std::min<size_t>(bytes.size() - at, 1u << 30));
    // It reads the input only, though it takes a pointer to change.
    auto* input = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data() + at));
    ok = BCRYPT_SUCCESS(BCryptHashData(hash, input, n, 0));
    at += n;
  }
  ok = ok && BCRYPT_SUCCESS(BCryptFinishHash(hash, out.data(), static_cast<ULONG>(N), 0));
  if (hash != nullptr) BCryptDestroyHash(hash);
  if (provider != nullptr) BCryptCloseAlgorithmProvider(provider, 0);
  // Fails only when memory runs out, which the rest of the program does not
  // survive either.
  if (!ok) std::abort();
  return out;
}

}  // namespace

sha1_digest sha1(std::string_view bytes) { return digest<20>(BCRYPT_SHA1_ALGORITHM, bytes); }

sha256_digest sha256(std::string_view bytes) { return digest<32>(BCRYPT_SHA256_ALGORITHM, bytes); }

}  // namespace velmarra
