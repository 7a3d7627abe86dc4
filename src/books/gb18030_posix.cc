#include <errno.h>
#include <iconv.h>

#include <cstddef>
#include <cstdint>

#include "books/gb18030.h"

namespace velmarra {

namespace {

// An iconv descriptor, closed when it goes. iconv_open fails with
// (iconv_t)-1.
struct converter {
  converter(const char* to, const char* from)
      : cd(iconv_open(to, from)), ok(reinterpret_cast<intptr_t>(cd) != -1) {}
  ~converter() {
    if (ok) iconv_close(cd);
  }
  converter(const converter&) = delete;
  converter& operator=(const converter&) = delete;

  iconv_t cd;
  bool ok;
};

// Converts all of `in` at once into the end of *out, growing it as needed.
// `growth` estimates the bytes out for a byte in.
bool convert(const char* to, const char* from, std::string_view in, double growth,
             std::string* out) {
  converter c(to, from);
  if (!c.ok) return false;
  // iconv takes a non-const input pointer but does not write through it.
  char* in_at = const_cast<char*>(in.data());
  size_t in_left = in.size();
  size_t done = out->size();
  out->resize(done + static_cast<size_t>(static_cast<double>(in.size()) * growth) + 16);
  bool flushing = false;  // the input is all read: the state is ended
  for (;;) {
    char* out_at = out->data() + done;
    size_t out_left = out->size() - done;
    const size_t n = flushing ? iconv(c.cd, nullptr, nullptr, &out_at, &out_left)
                              : iconv(c.cd, &in_at, &in_left, &out_at, &out_left);
    const int error = n == static_cast<size_t>(-1) ? errno : 0;
    done = static_cast<size_t>(out_at - out->data());
    if (error == E2BIG) {
      out->resize(out->size() + out->size() / 2 + 64);
      continue;
    }
    // EILSEQ: an invalid sequence; EINVAL: one cut off at the end.
    if (error != 0) return false;
    if (flushing) break;
    flushing = true;
  }
  out->resize(done);
  return true;
}

}  // namespace

bool gb18030_available() { return converter("UTF-8", "GB18030").ok; }

bool gb18030_to_utf8(std::string_view bytes, std::string* out) {
  // A GB18030 character of one or two bytes takes at most three in UTF-8,
  // one of four takes four.
  return convert("UTF-8", "GB18030", bytes, 1.5, out);
}

bool utf8_to_gb18030(std::string_view text, std::string* out) {
  return convert("GB18030", "UTF-8", text, 1.0, out);
}

}  // namespace velmarra
