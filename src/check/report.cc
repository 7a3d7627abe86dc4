#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/safe_text.h"
#include "base/system_message.h"
#include "check/check.h"
#include "check/steps.h"
#include "console/terminal.h"

namespace velmarra {
namespace {

using json = nlohmann::ordered_json;

std::string_view mark_text(mark m) {
  switch (m) {
    case mark::pass:
      return "[通过]";
    case mark::note:
      return "[注意]";
    case mark::fail:
      return "[失败]";
    case mark::skip:
      break;
  }
  return "[跳过]";
}

std::string plain_text(const std::vector<step>& steps) {
  std::string out;
  for (const auto& s : steps) {
    std::string line =
        std::string(mark_text(s.result)) + " " + std::string(s.name) + ":" + s.detail;
    if (s.ms) line += "(" + std::to_string(*s.ms) + " 毫秒)";
    out += one_line_safe(line) + "\n";
    if (!s.advice.empty()) out += "  建议:" + one_line_safe(s.advice) + "\n";
  }
  return out;
}

std::string json_text(const std::vector<step>& steps) {
  json list = json::array();
  for (const auto& s : steps) {
    json ok = s.result == mark::skip ? json() : json(s.result != mark::fail);
    list.push_back({{"id", s.id},
                    {"ok", ok},
                    {"detail", one_line_safe(s.detail)},
                    {"advice", s.advice.empty() ? json() : json(one_line_safe(s.advice))},
                    {"ms", s.ms ? json(*s.ms) : json()}});
  }
  return json{{"steps", list}}.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

// The report of `steps` and the status it ends with.
check_report report(const std::vector<step>& steps, bool as_json, int failed_status) {
  const bool failed =
      std::any_of(steps.begin(), steps.end(), [](const step& s) { return s.result == mark::fail; });
  return {as_json ? json_text(steps) : plain_text(steps), failed ? failed_status : 0};
}

// Writes `r` to standard output; its status, or 1 when it can't be written
// (a reader gone too: what it was to read is lost).
int write_report(const check_report& r) {
  if (std::error_code error = terminal::write_out(r.text)) {
    terminal::write_err("velmarra: " + one_line_safe("无法写入标准输出:" + system_message(error)) +
                        "\n");
    return 1;
  }
  return r.status;
}

}  // namespace

check_report diagnose_site(const run_settings& settings, bool as_json,
                           const fetch_options& limits) {
  return report(diagnose(settings, limits), as_json, 1);
}

int run_check(const run_settings& settings, bool as_json) {
  terminal::keep_running_on_closed_output();
  return write_report(diagnose_site(settings, as_json));
}

int run_check_refused(const std::string& error, bool as_json) {
  std::string reason = error;
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
  if (reason.starts_with("velmarra: ")) reason.erase(0, std::string_view("velmarra: ").size());
  return write_report(report(refused_steps(reason), as_json, 2));
}

}  // namespace velmarra
