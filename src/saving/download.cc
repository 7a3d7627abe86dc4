/*
 * Runs one save as a loop of tries over a shared save_state: next_try builds the request, perform
 * transfers it, and after_try decides whether to stop, wait or go on. save_line turns the final
 * result into its message.
 */
#include "saving/download.h"

#include <ctime>
#include <utility>

#include "site/engine.h"

namespace velmarra {

std::string save_line(const save_result& result) {
  switch (result.outcome) {
    case save_outcome::saved:
      if (!result.text.line.empty()) return result.text.line;
      return "已保存: " + result.path;
    case save_outcome::exists:
      return "已存在: " + result.path;
    case save_outcome::failed:
      break;
  }
  return result.failure;
}

save_result save_download(transfer_engine& engine, const std::string& url,
                          const std::string& folder, const fetch_options& options,
                          const retry_plan& plan, if_taken taken, const save_observer& observer,
                          const text_plan& text) {
  save_state s = new_save(url, folder, taken);
  s.text = text;
  auto ended = [&observer] {
    if (observer.on_end) observer.on_end();
  };
  while (true) {
    save_try t = next_try(s, options, observer.on_progress);
    const response r = perform(engine, std::move(t.req), std::move(t.observer));
    // Called before the outcome is judged, so the observer can clear its progress whether the save
    // ends or goes on.
    ended();
    const save_step step = after_try(s, r, plan, std::time(nullptr));
    if (step.next == save_step::kind::done) return std::move(s.result);
    // A step that is neither done nor wait goes straight into the next try, with no callback.
    if (step.next == save_step::kind::wait) {
      if (observer.on_wait) observer.on_wait(step.seconds, step.attempt, step.attempts);
      if (plan.wait) plan.wait(step.seconds);
      ended();
    }
  }
}

}  // namespace velmarra
