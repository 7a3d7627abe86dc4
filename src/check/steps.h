// The steps of the diagnosis: what each found, or what went wrong there and
// what to do about it. Walked by diagnose(); written by the report
// (check/check.h).
#ifndef VELMARRA_CHECK_STEPS_H_
#define VELMARRA_CHECK_STEPS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"
#include "site/fetch.h"

namespace velmarra {

enum class mark { pass, note, fail, skip };

// One step: its id (for --json), its name, how it went, what it found or
// what went wrong, what to do (empty: nothing), and its own time.
struct step {
  std::string_view id;
  std::string_view name;
  mark result = mark::skip;
  std::string detail;
  std::string advice;  // empty: none
  std::optional<long long> ms;
};

// Walks from `settings` to each kind of the pages of their site, every
// request through one transfer engine made from them, in at most 8
// requests, never a download file, each fetch within `limits`.
std::vector<step> diagnose(const run_settings& settings, const fetch_options& limits);

// The steps for settings refused for `reason`: the settings step fails with
// it, and every other step is skipped.
std::vector<step> refused_steps(const std::string& reason);

}  // namespace velmarra

#endif  // VELMARRA_CHECK_STEPS_H_
