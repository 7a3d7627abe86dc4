// The diagnosis: walks from the settings to each kind of the site's pages,
// one step after another, and says of each what was found, or what went
// wrong and what to do about it.
#ifndef VELMARRA_CHECK_CHECK_H_
#define VELMARRA_CHECK_CHECK_H_

#include <string>

#include "settings/settings.h"
#include "site/fetch.h"

namespace velmarra {

// What the diagnosis found: the text it writes (one line a step and an
// advice line after a failure, or with `json` one document {"steps": [...]})
// and the exit status it ends with: 0 when no step failed, 1 when one did.
struct check_report {
  std::string text;
  int status = 0;
};

// Runs the diagnosis with `settings` against their site, every request
// through one transfer engine made from them, in at most 8 requests, never
// a download file, each fetch within `limits` (the program's own unless a
// test shortens them).
check_report diagnose_site(const run_settings& settings, bool json,
                           const fetch_options& limits = {});

// Runs the diagnosis and writes its report to standard output. Returns its
// status, or 1 when the report can't be written (with the line that says so
// on standard error).
int run_check(const run_settings& settings, bool json);

// The report for settings that were refused with `error` (the one line
// "velmarra: ..." that tells the bad setting): the settings step fails with
// its reason and every other step is skipped. Writes it as run_check does;
// returns 2, or 1 when it can't be written.
int run_check_refused(const std::string& error, bool json);

}  // namespace velmarra

#endif  // VELMARRA_CHECK_CHECK_H_
