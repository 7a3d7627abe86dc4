// The pace of a command's requests: how long each site asked to be left
// alone (a 429 or 503 answer), the least time between two starts (the
// `wait` setting), and whether a site's connection takes several requests
// at once (HTTP/2) or one at a time. And the tries of a page: a page fetch
// that breaks is tried again as a save is, never resumed.
#ifndef VELMARRA_COMMANDS_PACE_H_
#define VELMARRA_COMMANDS_PACE_H_

#include <chrono>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "saving/retry.h"
#include "site/engine.h"
#include "site/fetch.h"

namespace velmarra {

using pace_clock = std::chrono::steady_clock;

// What is known of one site (scheme, host and port).
struct site_pace_state {
  // No request starts before this: the site asked to wait.
  pace_clock::time_point held_until{};
  std::optional<pace_clock::time_point> last_start;
  // Learnt from its first answer: HTTP/2 takes requests as streams of the
  // one connection; HTTP/1.1 one at a time. None until an answer came.
  std::optional<bool> multiplexed;
};

struct request_pace {
  std::chrono::milliseconds spacing{0};
  std::map<std::string, site_pace_state, std::less<>> sites;
};

// "scheme://host:port" of an absolute address, the key of its site.
std::string site_of(std::string_view url);

// The earliest time a request to `url` may start.
pace_clock::time_point next_start(const request_pace& pace, const std::string& url);

// A request to `url` starts at `now`.
void note_start(request_pace& pace, const std::string& url, pace_clock::time_point now);

// The answer `r` to a request to `url` came at `now`; the request waits
// `seconds` before it is tried again (none when it is not). A 429 or 503
// then holds back every request to the site as long.
void note_answer(request_pace& pace, const std::string& url, const response& r,
                 std::optional<int> seconds, pace_clock::time_point now);

// How many requests to `url`'s site may be in flight at once, at most
// `parallel`: one until an answer has shown that the connection takes
// several.
int site_capacity(const request_pace& pace, const std::string& url, int parallel);

// The seconds of a Retry-After over plan.max_retry_after_s that ended the
// request of `r`: the site asks for more than a command waits.
std::optional<int> refused_wait(const response& r, const retry_plan& plan, std::time_t now);

// The tries of one page fetch.
struct page_tries {
  int in_a_row = 0;  // breaks so far
};

// What comes after a try of a page.
struct page_step {
  // The page, or its failure line, when no further try is made.
  std::optional<page_result> done;
  // Otherwise the seconds to wait before the next try.
  int seconds = 0;
};

// Judges the response `r` of a page's try under `plan`: a break (no
// answer, a cut, a status that is_passing_status names) is tried again
// after the plan's waits or the answer's Retry-After, up to the plan's
// breaks in a row; a Retry-After over its bound ends it with the status
// line.
page_step after_page_try(page_tries& tries, const response& r, const retry_plan& plan,
                         std::time_t now);

// Fetches a page on `engine` at the pace of `pace`, tried again as
// after_page_try says, waiting in place.
page_result polite_page(transfer_engine& engine, request_pace& pace, const std::string& url,
                        const query_params& query = {}, const retry_plan& plan = {});

}  // namespace velmarra

#endif  // VELMARRA_COMMANDS_PACE_H_
