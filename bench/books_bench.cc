// The books' benchmark programs (bench/books): a generated novel, and the
// conversion and the EPUB of a text file as whole processes, so that their
// time and peak memory stand beside iconv's and zip's.
//
//   velmarra_books_bench novel FILE    writes a GB18030 novel of about 10 MB:
//                                      20 volumes of 100 chapters, about 5
//                                      million characters
//   velmarra_books_bench convert IN OUT  IN in UTF-8, as a save converts it
//   velmarra_books_bench epub IN OUT     the EPUB of IN
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "books/encoding.h"
#include "books/epub.h"

namespace {

// The whole file, in a string of its size.
std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string bytes(static_cast<size_t>(std::max<std::streamoff>(0, in.tellg())), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

bool write_file(const char* path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Characters of a novel's prose, picked by a fixed sequence: the same
// novel every time.
std::string novel_utf8() {
  static constexpr std::u32string_view kChars =
      U"的一是了我不人在他有这个上们来到时大地为子中你说生国年着就那和要她出也得里后自以会家可"
      U"下而过天去能对小多然于心学么之都好看起发当没成只如事把还用第样道想作种开美总从无情己面"
      U"最女但现前些所同日手又行意动方期它头经长儿回位分爱老因很给名法间斯知世什两次使身者被高"
      U"已亲其进此话常与活正感见明问力理尔点文几定本公特做外孩相西果走将月十实向声车全信重三机"
      U"山门剑风云雪夜星河";
  std::string out;
  std::uint32_t state = 12345;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  };
  auto append = [&](char32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  };
  auto prose = [&](int chars) {
    for (int i = 0; i < chars; ++i) {
      if (i > 0 && next() % 12 == 0) {
        append(next() % 3 == 0 ? U'。' : U'，');
      } else {
        append(kChars[next() % kChars.size()]);
      }
    }
    append(U'。');
  };
  out.reserve(16 << 20);
  int chapter = 0;
  for (int volume = 1; volume <= 20; ++volume) {
    out += "第" + std::to_string(volume) + "卷 风起云涌\r\n";
    for (int c = 0; c < 100; ++c) {
      out += "第" + std::to_string(++chapter) + "章 少年下山\r\n";
      // About 2,500 characters a chapter, in paragraphs of about 100.
      for (int p = 0; p < 25; ++p) {
        out += "\u3000\u3000";
        prose(90 + static_cast<int>(next() % 20));
        out += "\r\n";
      }
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velmarra;
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "novel" && argc == 3) {
    const converted_text gb = convert_text(novel_utf8(), text_encoding::gb18030);
    return gb.found.encoding == text_encoding::utf8 && write_file(argv[2], gb.text) ? 0 : 1;
  }
  if (command == "convert" && argc == 4) {
    const converted_text utf8 = convert_text(read_file(argv[2]), text_encoding::utf8);
    return utf8.found.encoding != text_encoding::unknown && write_file(argv[3], utf8.text) ? 0 : 1;
  }
  if (command == "epub" && argc == 4) {
    // As a caller that holds only what it needs: the file's bytes until
    // they are decoded, then their UTF-8 alone.
    std::string bytes = read_file(argv[2]);
    converted_text utf8 = convert_text(bytes, text_encoding::utf8);
    std::string().swap(bytes);
    std::ofstream out(argv[3], std::ios::binary);
    const epub_result r =
        make_epub({"基准小说", "", "", utf8.text, 0}, {}, [&out](std::string_view piece) {
          out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
          return static_cast<bool>(out);
        });
    if (r.status != epub_status::written) std::cerr << "epub failed: " << r.reason << "\n";
    return r.status == epub_status::written ? 0 : 1;
  }
  std::cerr << "usage: velmarra_books_bench novel FILE | convert IN OUT | epub IN OUT\n";
  return 2;
}
