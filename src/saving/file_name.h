// The name a downloaded file is saved under: taken from the response's
// Content-Disposition header or from the address, then made safe to use as a
// file name on every platform.
#ifndef VELMARRA_SAVING_FILE_NAME_H_
#define VELMARRA_SAVING_FILE_NAME_H_

#include <string>
#include <string_view>

namespace velmarra {

// Longest name, in bytes, that download_file_name gives.
inline constexpr size_t max_file_name_bytes = 200;

// The file name of a Content-Disposition header value: its filename*
// parameter (UTF-8 or ISO-8859-1, percent-decoded) when it has a usable one,
// else its filename parameter, else "". Not yet made safe.
std::string disposition_file_name(std::string_view content_disposition);

// The last segment of the path of `url` (an absolute address), without
// query or fragment, percent-decoded. Not yet made safe.
std::string address_file_name(std::string_view url);

// Makes `name` (any bytes) a safe file name: invalid UTF-8 becomes U+FFFD;
// / \ : * ? " < > | and control characters become "_"; blanks and dots are
// removed from both ends; longer names are cut at a character boundary to
// max_file_name_bytes, keeping the extension, and trimmed again; then
// Windows device names (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, with or
// without an extension) get a leading "_" and an empty result is
// "download". The result never exceeds max_file_name_bytes.
std::string safe_file_name(std::string_view name);

// The name to save a download under: from `content_disposition` (the final
// response's header, "" when it had none), else from `final_url`, made safe.
std::string download_file_name(std::string_view content_disposition, std::string_view final_url);

// The name tried after `name` is taken: "name (n).ext" (n from 1). Stays
// within max_file_name_bytes.
std::string numbered_file_name(std::string_view name, int n);

}  // namespace velmarra

#endif  // VELMARRA_SAVING_FILE_NAME_H_
