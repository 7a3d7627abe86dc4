#include "books/epub.h"

#include <libxml/xmlwriter.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "base/text.h"
#include "base/utf8.h"
#include "books/digest.h"
#include "books/encoding.h"

namespace velmarra {

namespace {

constexpr std::string_view kMimetype = "application/epub+zip";
constexpr std::string_view kUntitled = "未命名";
constexpr std::string_view kContents = "目录";

constexpr std::string_view kContainer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
    "<rootfiles>\n"
    "<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>\n"
    "</rootfiles>\n"
    "</container>\n";

// Paragraphs are indented by the style sheet, not by the text's own blanks.
constexpr std::string_view kStyle =
    "body { margin: 0 5%; line-height: 1.6; }\n"
    "h1, h2 { text-align: center; margin: 1em 0; }\n"
    "p { text-indent: 2em; margin: 0.3em 0; }\n"
    "nav ol { list-style-type: none; }\n";

// 1980-01-01 00:00, the first time a zip entry can have: every entry has it.
constexpr zip_uint16_t kZipTime = 0;
constexpr zip_uint16_t kZipDate = (0 << 9) | (1 << 5) | 1;

// Where the first character of the valid UTF-8 `text` that XML does not
// allow starts: a C0 control other than tab, line feed and carriage return,
// U+FFFE or U+FFFF.
size_t first_forbidden(std::string_view text, size_t from) {
  for (size_t i = from; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') return i;
    if (b == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
      return i;
    }
  }
  return std::string_view::npos;
}

// The valid UTF-8 `text` without the characters XML does not allow: itself
// when it has none, else a copy in *copy.
std::string_view xml_text(std::string_view text, std::string* copy) {
  size_t at = first_forbidden(text, 0);
  if (at == std::string_view::npos) return text;
  copy->clear();
  copy->reserve(text.size());
  size_t run = 0;
  while (at != std::string_view::npos) {
    copy->append(text.substr(run, at - run));
    run = at + decode_utf8(text, at).size;
    at = first_forbidden(text, run);
  }
  copy->append(text.substr(run));
  return *copy;
}

// A text from outside (a title, an address): valid UTF-8, only what XML
// allows, no white space at its ends.
std::string clean_field(std::string_view text) {
  const std::string utf8 = to_utf8(text);
  std::string copy;
  return trim(xml_text(utf8, &copy));
}

// `value` in decimal, with zeros before it up to `width` digits.
template <typename T>
std::string padded(T value, size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// "2026-01-02T03:04:05Z" for seconds since 1970, within the years 1970 to
// 9999.
std::string utc_time(std::int64_t seconds) {
  using namespace std::chrono;
  constexpr std::int64_t kLast = 253402300799;  // 9999-12-31T23:59:59Z
  seconds = std::max<std::int64_t>(0, std::min(seconds, kLast));
  const sys_seconds t{std::chrono::seconds{seconds}};
  const sys_days day = floor<days>(t);
  const year_month_day date{day};
  const hh_mm_ss<std::chrono::seconds> clock{t - day};
  return padded(static_cast<int>(date.year()), 4) + "-" +
         padded(static_cast<unsigned>(date.month()), 2) + "-" +
         padded(static_cast<unsigned>(date.day()), 2) + "T" + padded(clock.hours().count(), 2) +
         ":" + padded(clock.minutes().count(), 2) + ":" + padded(clock.seconds().count(), 2) + "Z";
}

// One chapter's file, or one part of a long chapter's.
struct content_file {
  std::string name;        // in OEBPS/: "text/c0001.xhtml", "text/c0001-2.xhtml"
  std::string id;          // in the package: "c0001", "c0001-2"
  size_t chapter = 0;      // its chapter's index
  bool first = true;       // the chapter's first file, which holds its heading
  std::string_view lines;  // the part of the chapter's body it holds
};

// The paragraphs of `lines`: each non-blank line, without the white space
// at its ends.
template <typename F>
void for_each_paragraph(std::string_view lines, F&& paragraph) {
  for_each_line(lines, [&](std::string_view line) {
    const std::string_view text = trim_view(line);
    if (!text.empty()) paragraph(text);
  });
}

std::string chapter_name(size_t index, size_t part) {
  std::string name = "c" + padded(index + 1, 4);
  if (part > 0) name += "-" + std::to_string(part + 1);
  return name;
}

// The files of the chapters, in reading order: one a chapter, or parts of
// at most epub_part_bytes of paragraphs cut at paragraph ends.
std::vector<content_file> content_files(const std::vector<chapter>& chapters) {
  std::vector<content_file> files;
  for (size_t i = 0; i < chapters.size(); ++i) {
    const std::string_view body = chapters[i].body;
    size_t part = 0;
    size_t part_start = 0;  // in body
    size_t held = 0;        // bytes of paragraphs in the part so far
    auto add = [&](size_t end) {
      const std::string id = chapter_name(i, part);
      files.push_back(
          {"text/" + id + ".xhtml", id, i, part == 0, body.substr(part_start, end - part_start)});
      ++part;
      part_start = end;
      held = 0;
    };
    if (body.size() > epub_part_bytes) {
      for_each_paragraph(body, [&](std::string_view text) {
        if (held > 0 && held + text.size() > epub_part_bytes) {
          add(static_cast<size_t>(text.data() - body.data()));
        }
        held += text.size();
      });
    }
    add(body.size());
  }
  return files;
}

// libxml2's text writer into memory, with the failure of any call kept.
struct xml_doc {
  xml_doc() : buffer(xmlBufferCreate()) {
    if (buffer != nullptr) writer = xmlNewTextWriterMemory(buffer, 0);
    ok = writer != nullptr;
    if (ok) {
      // A line break before each element, no indentation.
      ok = xmlTextWriterSetIndent(writer, 1) >= 0 &&
           xmlTextWriterSetIndentString(writer, BAD_CAST "") >= 0 &&
           xmlTextWriterStartDocument(writer, "1.0", "UTF-8", nullptr) >= 0;
    }
  }
  ~xml_doc() {
    if (writer != nullptr) xmlFreeTextWriter(writer);
    if (buffer != nullptr) xmlBufferFree(buffer);
  }
  xml_doc(const xml_doc&) = delete;
  xml_doc& operator=(const xml_doc&) = delete;

  xmlBufferPtr buffer;
  xmlTextWriterPtr writer = nullptr;
  bool ok = false;
  std::string scratch;  // a text with its terminating NUL, for the writer
};

const xmlChar* c_text(xml_doc& d, std::string_view text) {
  d.scratch.assign(text);
  return BAD_CAST d.scratch.c_str();
}

void start(xml_doc& d, const char* name) {
  d.ok = d.ok && xmlTextWriterStartElement(d.writer, BAD_CAST name) >= 0;
}

void attribute(xml_doc& d, const char* name, std::string_view value) {
  d.ok = d.ok && xmlTextWriterWriteAttribute(d.writer, BAD_CAST name, c_text(d, value)) >= 0;
}

void text(xml_doc& d, std::string_view value) {
  d.ok = d.ok && xmlTextWriterWriteString(d.writer, c_text(d, value)) >= 0;
}

void end(xml_doc& d) { d.ok = d.ok && xmlTextWriterEndElement(d.writer) >= 0; }

void element(xml_doc& d, const char* name, std::string_view value) {
  start(d, name);
  text(d, value);
  end(d);
}

void doctype_html(xml_doc& d) {
  d.ok = d.ok && xmlTextWriterWriteDTD(d.writer, BAD_CAST "html", nullptr, nullptr, nullptr) >= 0;
}

// The document's bytes; false when a call failed.
bool finish(xml_doc& d, std::string* out) {
  d.ok = d.ok && xmlTextWriterEndDocument(d.writer) >= 0 && xmlTextWriterFlush(d.writer) >= 0;
  if (!d.ok) return false;
  out->assign(reinterpret_cast<const char*>(xmlBufferContent(d.buffer)),
              static_cast<size_t>(xmlBufferLength(d.buffer)));
  return true;
}

// <html> and its <head>, for the XHTML documents; `style` is the path of the
// style sheet from the document.
void html_head(xml_doc& d, std::string_view title, std::string_view style, bool nav) {
  doctype_html(d);
  start(d, "html");
  attribute(d, "xmlns", "http://www.w3.org/1999/xhtml");
  if (nav) attribute(d, "xmlns:epub", "http://www.idpf.org/2007/ops");
  attribute(d, "xml:lang", "zh");
  attribute(d, "lang", "zh");
  start(d, "head");
  element(d, "title", title);
  start(d, "link");
  attribute(d, "rel", "stylesheet");
  attribute(d, "type", "text/css");
  attribute(d, "href", style);
  end(d);
  end(d);
}

bool chapter_document(const content_file& file, const chapter& c, std::string* out) {
  xml_doc d;
  html_head(d, c.title, "../style.css", false);
  start(d, "body");
  if (file.first) element(d, c.volume ? "h1" : "h2", c.title);
  for_each_paragraph(file.lines, [&](std::string_view paragraph) { element(d, "p", paragraph); });
  end(d);
  end(d);
  return finish(d, out);
}

// The entries of the table: each chapter's first file; the chapters after
// a volume nest under it up to the next volume.
struct toc_entry {
  size_t file;                  // index in the content files
  std::vector<size_t> entries;  // files of the chapters in a volume
};

std::vector<toc_entry> table_of_contents(const std::vector<chapter>& chapters,
                                         const std::vector<content_file>& files) {
  std::vector<toc_entry> table;
  bool in_volume = false;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!files[i].first) continue;
    const chapter& c = chapters[files[i].chapter];
    if (c.volume || !in_volume) {
      table.push_back({i, {}});
      in_volume = c.volume;
    } else {
      table.back().entries.push_back(i);
    }
  }
  return table;
}

bool nav_document(const std::vector<toc_entry>& table, const std::vector<chapter>& chapters,
                  const std::vector<content_file>& files, std::string* out) {
  xml_doc d;
  html_head(d, kContents, "style.css", true);
  start(d, "body");
  start(d, "nav");
  attribute(d, "epub:type", "toc");
  attribute(d, "id", "toc");
  element(d, "h1", kContents);
  auto link = [&](size_t file) {
    start(d, "a");
    attribute(d, "href", files[file].name);
    text(d, chapters[files[file].chapter].title);
    end(d);
  };
  start(d, "ol");
  for (const toc_entry& entry : table) {
    start(d, "li");
    link(entry.file);
    if (!entry.entries.empty()) {
      start(d, "ol");
      for (size_t file : entry.entries) {
        start(d, "li");
        link(file);
        end(d);
      }
      end(d);
    }
    end(d);
  }
  end(d);
  end(d);
  end(d);
  end(d);
  return finish(d, out);
}

bool ncx_document(const std::vector<toc_entry>& table, const std::vector<chapter>& chapters,
                  const std::vector<content_file>& files, std::string_view identifier,
                  std::string_view title, std::string* out) {
  xml_doc d;
  start(d, "ncx");
  attribute(d, "xmlns", "http://www.daisy.org/z3986/2005/ncx/");
  attribute(d, "version", "2005-1");
  attribute(d, "xml:lang", "zh");
  start(d, "head");
  bool nested = false;
  for (const toc_entry& entry : table) nested = nested || !entry.entries.empty();
  const std::pair<const char*, std::string> metas[] = {{"dtb:uid", std::string(identifier)},
                                                       {"dtb:depth", nested ? "2" : "1"},
                                                       {"dtb:totalPageCount", "0"},
                                                       {"dtb:maxPageNumber", "0"}};
  for (const auto& [name, content] : metas) {
    start(d, "meta");
    attribute(d, "name", name);
    attribute(d, "content", content);
    end(d);
  }
  end(d);
  start(d, "docTitle");
  element(d, "text", title);
  end(d);
  start(d, "navMap");
  size_t order = 0;
  auto open_point = [&](size_t file) {
    ++order;
    start(d, "navPoint");
    attribute(d, "id", "p" + std::to_string(order));
    attribute(d, "playOrder", std::to_string(order));
    start(d, "navLabel");
    element(d, "text", chapters[files[file].chapter].title);
    end(d);
    start(d, "content");
    attribute(d, "src", files[file].name);
    end(d);
  };
  for (const toc_entry& entry : table) {
    open_point(entry.file);
    for (size_t file : entry.entries) {
      open_point(file);
      end(d);
    }
    end(d);
  }
  end(d);
  end(d);
  return finish(d, out);
}

struct package_fields {
  std::string identifier;  // "urn:uuid:..."
  std::string title;
  std::string description;
  std::string source;
  std::string modified;
};

bool package_document(const package_fields& f, const std::vector<content_file>& files,
                      std::string* out) {
  xml_doc d;
  start(d, "package");
  attribute(d, "xmlns", "http://www.idpf.org/2007/opf");
  attribute(d, "version", "3.0");
  attribute(d, "unique-identifier", "book-id");
  attribute(d, "xml:lang", "zh");
  start(d, "metadata");
  attribute(d, "xmlns:dc", "http://purl.org/dc/elements/1.1/");
  start(d, "dc:identifier");
  attribute(d, "id", "book-id");
  text(d, f.identifier);
  end(d);
  element(d, "dc:title", f.title);
  element(d, "dc:language", "zh");
  if (!f.description.empty()) element(d, "dc:description", f.description);
  if (!f.source.empty()) element(d, "dc:source", f.source);
  start(d, "meta");
  attribute(d, "property", "dcterms:modified");
  text(d, f.modified);
  end(d);
  end(d);

  start(d, "manifest");
  auto item = [&](std::string_view id, std::string_view href, std::string_view type,
                  std::string_view properties) {
    start(d, "item");
    attribute(d, "id", id);
    attribute(d, "href", href);
    attribute(d, "media-type", type);
    if (!properties.empty()) attribute(d, "properties", properties);
    end(d);
  };
  item("nav", "nav.xhtml", "application/xhtml+xml", "nav");
  item("ncx", "toc.ncx", "application/x-dtbncx+xml", "");
  item("style", "style.css", "text/css", "");
  for (const content_file& file : files) item(file.id, file.name, "application/xhtml+xml", "");
  end(d);

  start(d, "spine");
  attribute(d, "toc", "ncx");
  for (const content_file& file : files) {
    start(d, "itemref");
    attribute(d, "idref", file.id);
    end(d);
  }
  end(d);
  end(d);
  return finish(d, out);
}

// A chapter's XHTML for libzip, made when libzip first asks about it and
// dropped when it has read it, so that one chapter's document is in memory
// at a time.
struct chapter_source {
  chapter_source() { zip_error_init(&error); }
  ~chapter_source() { zip_error_fini(&error); }
  chapter_source(const chapter_source&) = delete;
  chapter_source& operator=(const chapter_source&) = delete;

  const content_file* file = nullptr;
  const chapter* chapter_of = nullptr;
  std::string data;
  size_t size = 0;  // of the document, once made
  bool made = false;
  size_t read_at = 0;
  zip_error_t error;
};

bool make_document(chapter_source& s) {
  if (s.made) return true;
  try {
    if (!chapter_document(*s.file, *s.chapter_of, &s.data)) {
      zip_error_set(&s.error, ZIP_ER_INTERNAL, 0);
      return false;
    }
  } catch (const std::bad_alloc&) {
    zip_error_set(&s.error, ZIP_ER_MEMORY, 0);
    return false;
  }
  s.size = s.data.size();
  s.made = true;
  return true;
}

zip_int64_t chapter_source_call(void* state, void* data, zip_uint64_t length,
                                zip_source_cmd_t command) {
  auto& s = *static_cast<chapter_source*>(state);
  switch (command) {
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    case ZIP_SOURCE_STAT: {
      // The size is known once the document is made; asked again after its
      // reading, it is not made again.
      if (!s.made && !make_document(s)) return -1;
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->valid = ZIP_STAT_SIZE;
      st->size = s.size;
      return sizeof(*st);
    }
    case ZIP_SOURCE_OPEN:
      if (s.made && s.data.size() != s.size) s.made = false;  // read once: made again
      if (!make_document(s)) return -1;
      s.read_at = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      const size_t n = std::min<size_t>(static_cast<size_t>(length), s.data.size() - s.read_at);
      std::copy_n(s.data.data() + s.read_at, n, static_cast<char*>(data));
      s.read_at += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
      std::string().swap(s.data);
      return 0;
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&s.error, data, length);
    case ZIP_SOURCE_FREE:
      return 0;
    default:
      zip_error_set(&s.error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

struct zip_holder {
  ~zip_holder() {
    if (archive != nullptr) zip_discard(archive);
    if (output != nullptr) zip_source_free(output);
  }
  zip_source_t* output = nullptr;  // the zip's bytes, kept past zip_close
  zip_t* archive = nullptr;
};

std::string zip_reason(zip_error_t* error) {
  return std::string("无法生成 EPUB:") + zip_error_strerror(error);
}

// Adds `source` as `name`: stored or deflated, with the fixed time and
// ordinary file permissions. Frees the source when it cannot be added.
bool add_entry(zip_t* archive, const char* name, zip_source_t* source, bool store) {
  if (source == nullptr) return false;
  const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return false;
  }
  const auto i = static_cast<zip_uint64_t>(index);
  return zip_set_file_compression(archive, i, store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9) == 0 &&
         zip_file_set_dostime(archive, i, kZipTime, kZipDate, 0) == 0 &&
         zip_file_set_external_attributes(archive, i, 0, ZIP_OPSYS_UNIX, 0100644u << 16) == 0;
}

// A zip_error_t, initialised and finished.
struct zip_error_holder {
  zip_error_holder() { zip_error_init(&error); }
  ~zip_error_holder() { zip_error_fini(&error); }
  zip_error_holder(const zip_error_holder&) = delete;
  zip_error_holder& operator=(const zip_error_holder&) = delete;
  zip_error_t error;
};

}  // namespace

std::int64_t book_time(std::int64_t file_time) {
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (epoch == nullptr || *epoch == '\0') return file_time;
  std::int64_t seconds = 0;
  for (const char* p = epoch; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9' || seconds > (INT64_MAX - 9) / 10) return file_time;
    seconds = seconds * 10 + (*p - '0');
  }
  return seconds;
}

epub_result make_epub(const book_text& book, const chapter_rule& rule, const epub_sink& sink) {
  std::string decoded;
  const std::optional<std::string_view> utf8 = utf8_text(book.text, &decoded);
  if (!utf8 || utf8->empty() || utf8->find('\0') != std::string_view::npos) {
    return {epub_status::not_text, {}};
  }
  std::string cleaned;
  const std::string_view text = xml_text(*utf8, &cleaned);

  package_fields fields;
  fields.title = clean_field(book.title);
  if (fields.title.empty()) fields.title = kUntitled;
  fields.description = clean_field(book.description);
  fields.source = clean_field(book.source);
  fields.identifier =
      "urn:uuid:" +
      url_uuid(fields.source.empty() ? "sha256:" + to_hex(sha256(*utf8)) : fields.source);
  fields.modified = utc_time(book_time(book.modified));

  const std::vector<chapter> chapters = split_chapters(text, rule, fields.title);
  const std::vector<content_file> files = content_files(chapters);
  const std::vector<toc_entry> table = table_of_contents(chapters, files);
  std::string package;
  std::string nav;
  std::string ncx;
  if (!package_document(fields, files, &package) || !nav_document(table, chapters, files, &nav) ||
      !ncx_document(table, chapters, files, fields.identifier, fields.title, &ncx)) {
    return {epub_status::failed, "无法生成 EPUB:XML 文档写入失败"};
  }

  // The sources of the chapters outlive the archive, which reads them when
  // it is closed.
  std::vector<chapter_source> sources(files.size());
  zip_error_holder error;
  zip_holder zip;
  zip.output = zip_source_buffer_create(nullptr, 0, 0, &error.error);
  if (zip.output == nullptr) return {epub_status::failed, zip_reason(&error.error)};
  zip.archive = zip_open_from_source(zip.output, ZIP_TRUNCATE, &error.error);
  if (zip.archive == nullptr) return {epub_status::failed, zip_reason(&error.error)};
  zip_source_keep(zip.output);

  zip_t* archive = zip.archive;
  auto add_bytes = [&](const char* name, std::string_view bytes, bool store) {
    return add_entry(archive, name, zip_source_buffer(archive, bytes.data(), bytes.size(), 0),
                     store);
  };
  // "mimetype" first and stored, so that a reader finds it at a fixed place.
  bool ok = add_bytes("mimetype", kMimetype, true) &&
            add_bytes("META-INF/container.xml", kContainer, false) &&
            add_bytes("OEBPS/content.opf", package, false) &&
            add_bytes("OEBPS/nav.xhtml", nav, false) && add_bytes("OEBPS/toc.ncx", ncx, false) &&
            add_bytes("OEBPS/style.css", kStyle, false);
  for (size_t i = 0; ok && i < files.size(); ++i) {
    chapter_source& s = sources[i];
    s.file = &files[i];
    s.chapter_of = &chapters[files[i].chapter];
    const std::string name = "OEBPS/" + files[i].name;
    ok = add_entry(archive, name.c_str(), zip_source_function(archive, chapter_source_call, &s),
                   false);
  }
  if (!ok || zip_close(archive) != 0) {
    return {epub_status::failed, zip_reason(zip_get_error(archive))};
  }
  zip.archive = nullptr;

  if (zip_source_open(zip.output) < 0) {
    return {epub_status::failed, zip_reason(zip_source_error(zip.output))};
  }
  std::string chunk(size_t{1} << 16, '\0');
  epub_result result{epub_status::written, {}};
  for (;;) {
    const zip_int64_t n = zip_source_read(zip.output, chunk.data(), chunk.size());
    if (n < 0) {
      result = {epub_status::failed, zip_reason(zip_source_error(zip.output))};
      break;
    }
    if (n == 0) break;
    if (!sink(std::string_view(chunk.data(), static_cast<size_t>(n)))) {
      result = {epub_status::failed, {}};
      break;
    }
  }
  zip_source_close(zip.output);
  return result;
}

epub_result make_epub(const book_text& book, const chapter_rule& rule, std::string* out) {
  out->clear();
  return make_epub(book, rule, [out](std::string_view bytes) {
    out->append(bytes);
    return true;
  });
}

}  // namespace velmarra
