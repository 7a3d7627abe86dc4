// A save driven step by step, as a driver of many saves on one engine
// drives them: each try one transfer, and a wait that after_try asks for
// holds back only its own save.
#include "saving/save.h"

#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "saving/download.h"
#include "site/engine.h"
#include "testing/folder.h"
#include "testing/handlers.h"
#include "testing/server.h"

namespace velmarra {
namespace {

using testing::test_server;

TEST(SaveSteps, AWaitHoldsBackItsOwnSaveOnlyWhileAnotherGoesOn) {
  // Two sites, so that the two transfers are not in turn on one connection.
  test_server held_site;
  test_server busy_site;
  testing::gate held;
  const std::string held_body(100000, 'h');
  held_site.handle("/held.bin", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(held_body.size(), "application/octet-stream",
                             [&](size_t offset, size_t length, httplib::DataSink& sink) {
                               held.wait();
                               return sink.write(held_body.data() + offset, length);
                             });
  });
  testing::serve_download_file(
      busy_site, "/busy.bin",
      {{{"busy body", "\"v1\"", ""}}, {{.status = 503, .retry_after = "7"}}});
  testing::temp_folder folder;
  save_state first = new_save(held_site.url() + "/held.bin", folder.path, if_taken::number);
  save_state second = new_save(busy_site.url() + "/busy.bin", folder.path, if_taken::number);
  // The engine goes first: its transfers' observers refer to the saves.
  transfer_engine engine(testing::trusting_tests());
  std::map<transfer_id, save_state*> by_transfer;
  auto start_try = [&](save_state& s) {
    save_try t = next_try(s, {});
    by_transfer[start(engine, std::move(t.req), std::move(t.observer))] = &s;
  };
  start_try(first);
  start_try(second);

  // What a driver does when a try ends, in the order the tries end. The
  // waiting is the driver's: after_try never waits itself.
  retry_plan plan;
  plan.wait = [](int) { ADD_FAILURE() << "after_try waited"; };
  std::vector<std::string> events;
  auto ended = [&](finished_transfer& f) {
    save_state& s = *by_transfer.at(f.id);
    const save_step step = after_try(s, f.result, plan, std::time(nullptr));
    const std::string name = &s == &first ? "held" : "busy";
    if (step.next == save_step::kind::wait) {
      events.push_back(name + " waits " + std::to_string(step.seconds) + " s, try " +
                       std::to_string(step.attempt) + "/" + std::to_string(step.attempts));
    } else if (step.next == save_step::kind::done) {
      events.push_back(name + " " + save_line(s.result));
    }
    return step;
  };

  // The busy site's 503 ends its try while the held file is still coming:
  // the wait is a decision, not a sleep, and the other transfer goes on.
  std::vector<finished_transfer> done = run(engine);
  ASSERT_EQ(done.size(), 1U);
  EXPECT_EQ(ended(done[0]).next, save_step::kind::wait);
  EXPECT_EQ(in_flight(engine), 1U);
  held.release();
  done = run(engine);
  ASSERT_EQ(done.size(), 1U);
  EXPECT_EQ(ended(done[0]).next, save_step::kind::done);
  // The hold over, the waiting save's next try.
  start_try(second);
  done = run(engine);
  ASSERT_EQ(done.size(), 1U);
  EXPECT_EQ(ended(done[0]).next, save_step::kind::done);

  EXPECT_EQ(events, (std::vector<std::string>{
                        "busy waits 7 s, try 1/5",
                        "held 已保存: " + folder.path + "/held.bin",
                        "busy 已保存: " + folder.path + "/busy.bin",
                    }));
  EXPECT_EQ(folder.read("held.bin"), held_body);
  EXPECT_EQ(folder.read("busy.bin"), "busy body");
}

}  // namespace
}  // namespace velmarra
