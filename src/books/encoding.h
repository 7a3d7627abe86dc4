// The encoding of a saved text file, found from its bytes, and the whole
// text written again in another one: UTF-8 (without a byte-order mark) or
// GB18030. A conversion keeps the line ends as they were and never splits a
// character.
#ifndef VELMARRA_BOOKS_ENCODING_H_
#define VELMARRA_BOOKS_ENCODING_H_

#include <optional>
#include <string>
#include <string_view>

namespace velmarra {

enum class text_encoding { unknown, utf8, utf16le, utf16be, gb18030 };

// How a text's bytes are written.
struct found_encoding {
  text_encoding encoding = text_encoding::unknown;
  bool bom = false;  // they begin with a byte-order mark
};

// The encoding of `bytes`: a byte-order mark (UTF-8, UTF-16LE, UTF-16BE)
// first, else UTF-8 when every byte is well-formed UTF-8, else GB18030 when
// the platform's converter reads all of them, else unknown. A text after a
// byte-order mark must be valid in that encoding (an unpaired surrogate or
// an odd byte makes UTF-16 unknown). Empty bytes are UTF-8.
found_encoding detect_encoding(std::string_view bytes);

// The name of an encoding as the lines of a save give it: "UTF-8",
// "UTF-16LE", "UTF-16BE", "GB18030"; empty for unknown.
std::string_view encoding_name(text_encoding encoding);

// `bytes`, which are in `found`, written in `wanted` (utf8 or gb18030) with
// any byte-order mark left out. Nothing when they are not valid in `found`,
// when `found` is unknown, when `wanted` is neither utf8 nor gb18030, or
// when the text holds a character `wanted` cannot write (see ok below).
std::optional<std::string> convert_text(std::string_view bytes, found_encoding found,
                                        text_encoding wanted);

struct converted_text {
  found_encoding found;  // unknown: the bytes are in no encoding found
  // The text is in the encoding asked for. False when the encoding is
  // unknown, and when the text holds a character that the platform's
  // GB18030 cannot write: glibc's follows GB18030-2005, which gives the
  // private-use code points that GB18030-2000 used for 24 characters (such
  // as U+E78D..U+E796, U+E81E) no code.
  bool ok = false;
  std::string text;  // the bytes in the encoding asked for, when ok
};

// detect_encoding and convert_text in one pass over the bytes: a GB18030
// text is decoded once, for its check and its conversion alike.
converted_text convert_text(std::string_view bytes, text_encoding wanted);

// The UTF-8 of `bytes`, in whichever encoding detect_encoding finds them:
// a view of `bytes` after any byte-order mark when they are UTF-8 already,
// else of *decoded, which then holds them decoded. Nothing when the encoding
// is unknown. Sets *found when given.
std::optional<std::string_view> utf8_text(std::string_view bytes, std::string* decoded,
                                          found_encoding* found = nullptr);

// What a conversion did, in the words of the save line: "GB18030 转为
// UTF-8", "去掉了 BOM" (a UTF-8 text that lost only its byte-order mark), or
// empty when the bytes stay as they were (or the encoding was unknown).
std::string conversion_note(found_encoding found, text_encoding wanted);

}  // namespace velmarra

#endif  // VELMARRA_BOOKS_ENCODING_H_
