/*
 * Finds the encoding of a text and rewrites it as UTF-8 or GB18030, with UTF-8 as the middle form
 * between the two steps. A byte-order mark decides first and finally: bytes that are invalid after
 * it are tried in no other encoding. Without one, the bytes are tried as UTF-8, then as GB18030.
 * detect_encoding rests on utf8_text, while the shorter convert_text makes the same choice itself
 * so that it can keep the decoded text. No state is kept between calls.
 */
#include "books/encoding.h"

#include <cstddef>

#include "base/utf8.h"
#include "books/gb18030.h"

namespace velmarra {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

bool valid_utf8(std::string_view bytes) {
  // Empty bytes pass, so an empty text counts as UTF-8 and GB18030 is not tried.
  for (size_t i = 0; i < bytes.size();) {
    // Runs of ASCII, most of many texts, need no decoding.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const utf8_char c = decode_utf8(bytes, i);
    if (c.code == invalid_code_point) return false;
    i += c.size;
  }
  return true;
}

// Appends the UTF-8 of the UTF-16 `bytes` (without their byte-order mark)
// to *out. False for an odd byte at the end or an unpaired surrogate.
bool utf16_to_utf8(std::string_view bytes, bool big_endian, std::string* out) {
  if (bytes.size() % 2 != 0) return false;
  // The even size checked above keeps i + 1 in range. The bytes become unsigned first, since a
  // negative char would spread its sign over the high bits. 2C 7B in little-endian order gives
  // 0x7B2C.
  auto unit = [&](size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return big_endian ? (char32_t{a} << 8) | b : (char32_t{b} << 8) | a;
  };
  // A unit takes at most three bytes in UTF-8, and a surrogate pair takes four for its two units,
  // so this is enough for any input.
  out->reserve(out->size() + bytes.size() / 2 * 3);
  for (size_t i = 0; i < bytes.size(); i += 2) {
    char32_t c = unit(i);
    // A low surrogate is consumed together with its high one below, so one met here has no
    // partner.
    if (c >= 0xDC00 && c <= 0xDFFF) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 4 > bytes.size()) return false;
      const char32_t low = unit(i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    append_utf8(*out, c);
  }
  return true;
}

// The encoding by the byte-order mark alone, and the bytes after it.
found_encoding by_bom(std::string_view* bytes) {
  // The marks differ in their first byte, so the order of the tries does not matter.
  for (auto [bom, encoding] :
       {std::pair{kUtf8Bom, text_encoding::utf8}, std::pair{kUtf16LeBom, text_encoding::utf16le},
        std::pair{kUtf16BeBom, text_encoding::utf16be}}) {
    if (bytes->starts_with(bom)) {
      bytes->remove_prefix(bom.size());
      return {encoding, true};
    }
  }
  return {};
}

// The UTF-8 of `bytes` (without any byte-order mark), which are in `found`.
bool decode(std::string_view bytes, text_encoding found, std::string* out) {
  // UTF-16 is appended as it is read, so on false *out may hold the characters before the bad one.
  switch (found) {
    case text_encoding::utf8:
      if (!valid_utf8(bytes)) return false;
      out->append(bytes);
      return true;
    case text_encoding::utf16le:
    case text_encoding::utf16be:
      return utf16_to_utf8(bytes, found == text_encoding::utf16be, out);
    case text_encoding::gb18030:
      return gb18030_to_utf8(bytes, out);
    case text_encoding::unknown:
      break;
  }
  return false;
}

}  // namespace

found_encoding detect_encoding(std::string_view bytes) {
  std::string ignored;
  found_encoding found;
  return utf8_text(bytes, &ignored, &found) ? found : found_encoding{};
}

std::string_view encoding_name(text_encoding encoding) {
  switch (encoding) {
    case text_encoding::utf8:
      return "UTF-8";
    case text_encoding::utf16le:
      return "UTF-16LE";
    case text_encoding::utf16be:
      return "UTF-16BE";
    case text_encoding::gb18030:
      return "GB18030";
    case text_encoding::unknown:
      break;
  }
  return {};
}

std::optional<std::string> convert_text(std::string_view bytes, found_encoding found,
                                        text_encoding wanted) {
  if (wanted != text_encoding::utf8 && wanted != text_encoding::gb18030) return std::nullopt;
  // `found` comes from the caller: a mark that names another encoding shows that it does not
  // belong to these bytes.
  if (found.bom) {
    std::string_view rest = bytes;
    if (by_bom(&rest).encoding != found.encoding) return std::nullopt;
    bytes = rest;
  }
  std::string utf8;
  if (!decode(bytes, found.encoding, &utf8)) return std::nullopt;
  if (wanted == text_encoding::utf8) return utf8;
  // A GB18030 text has been read through once, for its check: it stays as
  // it was.
  if (found.encoding == text_encoding::gb18030) return std::string(bytes);
  std::string out;
  if (!utf8_to_gb18030(utf8, &out)) return std::nullopt;
  return out;
}

converted_text convert_text(std::string_view bytes, text_encoding wanted) {
  if (wanted != text_encoding::utf8 && wanted != text_encoding::gb18030) return {};
  std::string_view rest = bytes;
  found_encoding found = by_bom(&rest);
  // A UTF-8 text is checked where it is; any other is decoded into `utf8`
  // once, which is also its check.
  std::string utf8;
  if (found.encoding == text_encoding::unknown) {
    // UTF-8 must be tried before GB18030, because many UTF-8 texts are also readable as GB18030:
    // C3 A9 is one character in either.
    if (valid_utf8(rest)) {
      found.encoding = text_encoding::utf8;
    } else {
      if (!gb18030_to_utf8(rest, &utf8)) return {};
      found.encoding = text_encoding::gb18030;
    }
  } else if (found.encoding == text_encoding::utf8) {
    if (!valid_utf8(rest)) return {};
  } else if (!decode(rest, found.encoding, &utf8)) {
    return {};
  }
  const bool in_place = found.encoding == text_encoding::utf8;
  // `ok` is withdrawn below only when GB18030 cannot write a character. `found` stays set then,
  // which tells that case from unreadable bytes.
  converted_text result{found, true, {}};
  if (wanted == text_encoding::utf8) {
    result.text = in_place ? std::string(rest) : std::move(utf8);
  } else if (found.encoding == text_encoding::gb18030) {
    utf8 = {};
    result.text.assign(rest);
  } else if (!utf8_to_gb18030(in_place ? rest : std::string_view(utf8), &result.text)) {
    result.ok = false;
    result.text.clear();
  }
  return result;
}

std::optional<std::string_view> utf8_text(std::string_view bytes, std::string* decoded,
                                          found_encoding* found) {
  std::string_view rest = bytes;
  found_encoding f = by_bom(&rest);
  if (f.encoding == text_encoding::unknown && valid_utf8(rest)) f.encoding = text_encoding::utf8;
  if (f.encoding == text_encoding::utf8) {
    // An unmarked text became UTF-8 by passing this same check above, so only a marked one still
    // needs it.
    if (f.bom && !valid_utf8(rest)) return std::nullopt;
    if (found != nullptr) *found = f;
    // The view points into the caller's bytes, which must outlive it; *decoded is left untouched.
    return rest;
  }
  if (f.encoding == text_encoding::unknown) f.encoding = text_encoding::gb18030;
  // decode appends, so what an earlier call left in the string has to go first.
  decoded->clear();
  if (!decode(rest, f.encoding, decoded)) return std::nullopt;
  if (found != nullptr) *found = f;
  return std::string_view(*decoded);
}

// Built from the two encodings alone, so the note does not tell whether the conversion succeeded.
std::string conversion_note(found_encoding found, text_encoding wanted) {
  if (found.encoding == text_encoding::unknown) return {};
  if (found.encoding == wanted)
    return found.bom && wanted == text_encoding::utf8 ? "去掉了 BOM" : "";
  return std::string(encoding_name(found.encoding)) + " 转为 " + std::string(encoding_name(wanted));
}

}  // namespace velmarra
