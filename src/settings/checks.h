// The checks of the values a user gives, and the one line that reports a bad
// one.
#ifndef VELMARRA_SETTINGS_CHECKS_H_
#define VELMARRA_SETTINGS_CHECKS_H_

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/system_message.h"

namespace velmarra {

// A bad setting, as the line that reports it.
struct bad_setting {
  std::string line;
};

// The one line "velmarra: ORIGIN: PROBLEM" that reports a bad setting. What
// it quotes (file names, option names, keys, arguments) may hold anything:
// control characters (C0, DEL, C1) become U+FFFD, so that it stays one line
// and sends nothing to the terminal.
bad_setting bad(const std::string& origin, const std::string& problem);

// Whether a text the user gave could be (part of) an address with a
// password in it: it holds "://" or "@". Such a text is never quoted in an
// error line, which names where it came from instead.
bool may_be_address(std::string_view text);

// Whether a short text the user gave (an option's name, a settings key, a
// stray argument) may be quoted in an error line: not when it may be an
// address, nor when it holds a blank or ":" as a piece of one
// ("user:secret") does.
bool quotable(std::string_view text);

// "WHAT PATH" for an error line, or WHAT alone when the path may be an
// address (the line's origin then names the path's source).
std::string with_path(const std::string& what, const std::string& path);

// A path from UTF-8 text, and back.
std::filesystem::path utf8_path(const std::string& text);
std::string path_text(const std::filesystem::path& path);

// A checked site address, or why it is refused.
struct site_check {
  std::string address;
  const char* problem = nullptr;
};

// An absolute http or https address with a host, maybe a port (1-65535) and
// a path, and nothing else; returned without its trailing "/".
site_check site_address(std::string_view text);

// Whether `text` is a proxy address in one of the forms libcurl takes, with
// its host and port (1-65535), or "none".
bool proxy_address(std::string_view text);

// Fails when the certificate file `path` cannot be read or holds no PEM
// certificate.
std::optional<bad_setting> check_ca_bundle(const std::filesystem::path& path,
                                           const std::string& origin);

// Makes `dir` with its parents when missing and checks that a file can be
// written in it.
std::optional<bad_setting> prepare_download_dir(const std::filesystem::path& dir,
                                                const std::string& origin);

}  // namespace velmarra

#endif  // VELMARRA_SETTINGS_CHECKS_H_
