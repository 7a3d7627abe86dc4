#include "settings/checks.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <random>

#include "base/safe_text.h"
#include "base/text.h"
#include "base/utf8.h"
#include "settings/platform.h"

namespace velmarra {

namespace fs = std::filesystem;

// The one line that reports a bad setting. What it quotes (file names,
// option names, keys, arguments) may hold anything: control characters (C0,
// DEL, C1) become U+FFFD, so that it stays one line and sends nothing to the
// terminal.
bad_setting bad(const std::string& origin, const std::string& problem) {
  return {"velmarra: " + one_line_safe(to_utf8((origin.empty() ? "" : origin + ": ") + problem))};
}

bool may_be_address(std::string_view text) {
  return text.find("://") != std::string_view::npos || text.find('@') != std::string_view::npos;
}

bool quotable(std::string_view text) {
  return !may_be_address(text) && text.find_first_of(" \t:") == std::string_view::npos;
}

std::string with_path(const std::string& what, const std::string& path) {
  return may_be_address(path) ? what : what + " " + path;
}

fs::path utf8_path(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string path_text(const fs::path& path) {
  std::u8string u8 = path.u8string();
  return {u8.begin(), u8.end()};
}

namespace {

bool has_blank_or_control(std::string_view text) {
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F) return true;
  }
  return false;
}

struct url_deleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// The part `what` of a parsed address; empty when it has none.
std::string url_part(CURLU* url, CURLUPart what) {
  char* part = nullptr;
  if (curl_url_get(url, what, &part, 0) != CURLUE_OK || part == nullptr) return {};
  std::string text = part;
  curl_free(part);
  return text;
}

constexpr const char* kBadSite =
    "站点地址无效(应为 http:// 或 https:// 开头、带主机名、不带查询和片段的地址)";
constexpr const char* kBadPort = "站点地址的端口无效(应为 1 到 65535)";

}  // namespace

// An absolute http or https address with a host, maybe a port (1-65535) and
// a path, and nothing else; returned without its trailing "/".
site_check site_address(std::string_view text) {
  if (has_blank_or_control(text) || text.find_first_of("?#") != std::string_view::npos) {
    return {{}, kBadSite};
  }
  std::string full(text);
  std::unique_ptr<CURLU, url_deleter> url(curl_url());
  if (!url) return {{}, kBadSite};
  CURLUcode parsed = curl_url_set(url.get(), CURLUPART_URL, full.c_str(), 0);
  if (parsed == CURLUE_BAD_PORT_NUMBER) return {{}, kBadPort};
  if (parsed != CURLUE_OK) return {{}, kBadSite};
  std::string scheme = url_part(url.get(), CURLUPART_SCHEME);
  if (scheme != "http" && scheme != "https") return {{}, kBadSite};
  if (url_part(url.get(), CURLUPART_HOST).empty()) return {{}, kBadSite};
  if (!url_part(url.get(), CURLUPART_USER).empty()) return {{}, kBadSite};
  // curl takes "https:/host" and "https:host" too; only "scheme://" is one.
  if (full.find("://") != scheme.size()) return {{}, kBadSite};
  // curl takes port 0, and some versions larger numbers than a port can be.
  if (std::string port = url_part(url.get(), CURLUPART_PORT); !port.empty()) {
    if (port.size() > 5 || std::stoul(port) < 1 || std::stoul(port) > 65535) {
      return {{}, kBadPort};
    }
  }
  while (full.back() == '/') full.pop_back();
  return {full, nullptr};
}

// A proxy address in one of the forms libcurl takes, or "none".
bool proxy_address(std::string_view text) {
  if (iequals(text, "none")) return true;
  if (has_blank_or_control(text) || text.find_first_of("?#") != std::string_view::npos) {
    return false;
  }
  std::string full(text);
  size_t scheme_end = full.find("://");
  if (scheme_end != std::string::npos) {
    static constexpr std::array<std::string_view, 6> kSchemes = {"http",    "https",  "socks4",
                                                                 "socks4a", "socks5", "socks5h"};
    std::string_view scheme = std::string_view(full).substr(0, scheme_end);
    bool known = false;
    for (auto s : kSchemes) known = known || iequals(scheme, s);
    if (!known) return false;
  }
  std::unique_ptr<CURLU, url_deleter> url(curl_url());
  unsigned flags = CURLU_NON_SUPPORT_SCHEME | CURLU_DEFAULT_SCHEME;
  if (!url || curl_url_set(url.get(), CURLUPART_URL, full.c_str(), flags) != CURLUE_OK) {
    return false;
  }
  std::string path = url_part(url.get(), CURLUPART_PATH);
  if (url_part(url.get(), CURLUPART_HOST).empty() || !(path.empty() || path == "/")) return false;
  // The port is written out: libcurl would dial 1080 for one left out, a
  // port no proxy of these forms promises.
  std::string port = url_part(url.get(), CURLUPART_PORT);
  return !port.empty() && port.size() <= 5 && std::stoul(port) >= 1 && std::stoul(port) <= 65535;
}

namespace {

// The most of a certificate file that is searched for a certificate. Trust
// stores hold a few hundred kilobytes; a file with no certificate in its
// first megabytes is no trust store.
constexpr size_t kCertificateSearchLimit = size_t{8} << 20;

bool base64_or_blank(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/' || c == '=' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether `text` holds a PEM certificate: its BEGIN line, base64, its END
// line.
bool holds_pem_certificate(std::string_view text) {
  constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  for (size_t at = text.find(kBegin); at != std::string_view::npos;
       at = text.find(kBegin, at + 1)) {
    const size_t body = at + kBegin.size();
    const size_t end = text.find(kEnd, body);
    if (end == std::string_view::npos) return false;
    const std::string_view base64 = text.substr(body, end - body);
    if (std::all_of(base64.begin(), base64.end(), base64_or_blank) &&
        base64.find_first_not_of(" \t\r\n") != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<bad_setting> check_ca_bundle(const fs::path& path, const std::string& origin) {
  file_head head = read_file_head(path_text(path), kCertificateSearchLimit);
  const std::string what = with_path("无法读取证书文件", path_text(path));
  if (head.folder) return bad(origin, what + ":这是一个目录");
  if (head.error) return bad(origin, what + ":" + system_message(head.error));
  if (!holds_pem_certificate(head.bytes)) {
    const std::string file = may_be_address(path_text(path)) ? "" : ":" + path_text(path);
    return bad(origin, "证书文件里没有证书" + file);
  }
  return std::nullopt;
}

// Makes `dir` with its parents when missing and checks that a file can be
// written in it.
std::optional<bad_setting> prepare_download_dir(const fs::path& dir, const std::string& origin) {
  std::error_code error;
  fs::create_directories(dir, error);
  if (error || !fs::is_directory(dir)) {
    if (!error) error = std::make_error_code(std::errc::not_a_directory);
    return bad(origin, with_path("无法创建下载目录", path_text(dir)) + ":" + system_message(error));
  }
  std::random_device random;
  fs::path probe = dir / (".velmarra-" + std::to_string(random()) + ".tmp");
  bool written = false;
  int failed_with = 0;  // errno of the step that failed, taken before anything else can change it
  {
    errno = 0;
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    written = out && (out << 'x') && out.flush();
    if (!written) failed_with = errno;
  }
  fs::remove(probe, error);
  if (!written) {
    std::string line = with_path("下载目录不可写", path_text(dir));
    if (failed_with == 0) return bad(origin, line);
    return bad(origin,
               line + ":" + system_message(std::error_code(failed_with, std::generic_category())));
  }
  return std::nullopt;
}

}  // namespace velmarra
