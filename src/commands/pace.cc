/*
 * Spaces out requests to each site and decides whether a page that broke is asked for again. The
 * state sits in the caller's request_pace under the key from site_of: note_start and note_answer
 * write it, next_start and site_capacity read it. polite_page runs the cycle of sleeping,
 * starting, performing, judging and noting until after_page_try yields a result.
 */
#include "commands/pace.h"

#include <curl/curl.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "base/text.h"

namespace velmarra {

namespace {

// Whether `r` holds the site's answer: a whole one, or one whose transfer
// the caller stopped at its head (a save stops at a status it does not take).
bool answered(const response& r) { return r.code == CURLE_OK || (r.stopped && r.status != 0); }

}  // namespace

std::string site_of(std::string_view url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  const size_t host_end = url.find_first_of("/?#", scheme_end + 3);
  return ascii_lower(std::string(url.substr(0, host_end)));
}

pace_clock::time_point next_start(const request_pace& pace, const std::string& url) {
  const auto it = pace.sites.find(site_of(url));
  if (it == pace.sites.end()) return {};
  pace_clock::time_point t = it->second.held_until;
  // The later bound wins: with a spacing of 500 ms and a last start at 10.0 s the result is 10.5
  // s, unless held_until is later still.
  if (it->second.last_start) t = std::max(t, *it->second.last_start + pace.spacing);
  return t;
}

void note_start(request_pace& pace, const std::string& url, pace_clock::time_point now) {
  pace.sites[site_of(url)].last_start = now;
}

void note_answer(request_pace& pace, const std::string& url, const response& r,
                 std::optional<int> seconds, pace_clock::time_point now) {
  site_pace_state& site = pace.sites[site_of(url)];
  // A try that got no answer has no version, and must not wipe out what an earlier answer showed.
  if (!r.http_version.empty()) {
    site.multiplexed = r.http_version.starts_with("HTTP/2") || r.http_version.starts_with("HTTP/3");
  }
  if (seconds && answered(r) && (r.status == 429 || r.status == 503)) {
    // The maximum keeps a short wait from cutting a longer one that another request to the site
    // has already set.
    site.held_until = std::max(site.held_until, now + std::chrono::seconds(*seconds));
  }
}

int site_capacity(const request_pace& pace, const std::string& url, int parallel) {
  const auto it = pace.sites.find(site_of(url));
  if (it == pace.sites.end() || !it->second.multiplexed || !*it->second.multiplexed) return 1;
  return parallel;
}

std::optional<int> refused_wait(const response& r, const retry_plan& plan, std::time_t now) {
  if (!answered(r) || !is_passing_status(r.status) || r.headers.retry_after.empty()) {
    return std::nullopt;
  }
  std::optional<int> asked = retry_after_seconds(r.headers.retry_after, now);
  // A wait equal to the bound is not refused, which matches after_page_try: it waits that long and
  // tries again.
  if (asked && *asked > plan.max_retry_after_s) return asked;
  return std::nullopt;
}

page_step after_page_try(page_tries& tries, const response& r, const retry_plan& plan,
                         std::time_t now) {
  page_step step;
  const bool broken = r.code == CURLE_OK ? is_passing_status(r.status) : is_transient_failure(r);
  std::optional<int> asked;
  if (r.code == CURLE_OK && !r.headers.retry_after.empty()) {
    asked = retry_after_seconds(r.headers.retry_after, now);
  }
  const int max_in_a_row = static_cast<int>(plan.delays_s.size());
  // With three delays, breaks one to three find in_a_row at 0, 1 and 2 and are tried again; the
  // fourth finds 3 and ends, so a page gets four tries at most. This test also keeps the index
  // into delays_s below in range.
  if (!broken || tries.in_a_row >= max_in_a_row || (asked && *asked > plan.max_retry_after_s)) {
    step.done = page_from(r);
    return step;
  }
  step.seconds = asked ? *asked : plan.delays_s[static_cast<size_t>(tries.in_a_row)];
  ++tries.in_a_row;
  return step;
}

page_result polite_page(transfer_engine& engine, request_pace& pace, const std::string& url,
                        const query_params& query, const retry_plan& plan) {
  page_tries tries;
  while (true) {
    std::this_thread::sleep_until(next_start(pace, url));
    note_start(pace, url, pace_clock::now());
    const response r = perform(engine, page_request(url, query));
    page_step step = after_page_try(tries, r, plan, std::time(nullptr));
    note_answer(pace, url, r, step.done ? std::nullopt : std::optional<int>(step.seconds),
                pace_clock::now());
    if (step.done) return std::move(*step.done);
    if (plan.wait) plan.wait(step.seconds);
  }
}

}  // namespace velmarra
