#include "saving/download.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/percent.h"
#include "site/engine.h"
#include "site/failure.h"
#include "testing/folder.h"
#include "testing/gzip.h"
#include "testing/screen.h"
#include "testing/server.h"

namespace velmarra {
namespace {

using testing::temp_folder;

namespace fs = std::filesystem;
using testing::run_screen;
using testing::test_server;

struct save_run {
  std::string path;
  std::string output;
};

// The line the screens write for `result`.
std::string line_of(const save_result& result) { return save_line(result) + "\n"; }

save_run save(test_server& server, const std::string& path, const std::string& folder,
              const fetch_options& options = {}) {
  transfer_engine engine(testing::trusting_tests());
  save_run r;
  // Breaks are tried again without waiting.
  retry_plan plan;
  plan.wait = [](int) {};
  save_result result;
  // The saver itself writes nothing but its progress line on a terminal.
  EXPECT_EQ(
      run_screen(
          {}, [&] { result = save_download(engine, server.url() + path, folder, options, plan); })
          .output,
      "");
  if (result.outcome == save_outcome::saved) r.path = result.path;
  r.output = line_of(result);
  return r;
}

// A file served with a Content-Disposition header.
void serve_file(test_server& server, const std::string& path, std::string body,
                std::string disposition) {
  server.handle(path, [body = std::move(body), disposition = std::move(disposition)](
                          const httplib::Request&, httplib::Response& res) {
    if (!disposition.empty()) res.set_header("Content-Disposition", disposition);
    res.set_content(body, "application/octet-stream");
  });
}

TEST(SaveDownload, SavesUnderTheHeaderNameAndNeverReplaces) {
  test_server server;
  temp_folder folder;
  std::string accept_encoding = "unset";
  std::string user_agent;
  const std::string body(300000, 'x');
  server.handle("/f", [&](const httplib::Request& req, httplib::Response& res) {
    accept_encoding = req.get_header_value("Accept-Encoding");
    user_agent = req.get_header_value("User-Agent");
    res.set_header("Content-Disposition", "attachment; filename*=UTF-8''%E6%98%9F%E6%B2%B3.txt");
    res.set_content(body, "text/plain");
  });
  for (const char* name : {"星河.txt", "星河 (1).txt", "星河 (2).txt"}) {
    save_run r = save(server, "/f", folder.path);
    EXPECT_EQ(r.path, folder.path + "/" + name);
    EXPECT_EQ(r.output, "已保存: " + folder.path + "/" + name + "\n");
    EXPECT_EQ(folder.read(name), body);
  }
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"星河 (1).txt", "星河 (2).txt", "星河.txt"}));
  EXPECT_EQ(accept_encoding, "identity");  // no content coding asked
  EXPECT_TRUE(user_agent.starts_with("Mozilla/5.0 (Windows NT 10.0; Win64; x64)")) << user_agent;
}

TEST(SaveDownload, NameComesFromTheAddressAfterRedirects) {
  test_server server;
  temp_folder folder;
  server.handle("/go", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/files/%E9%95%BF%E5%A4%9C.txt?from=go");
  });
  // Only the final answer's header counts.
  server.handle("/hop", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Disposition", "attachment; filename=\"hop.txt\"");
    res.set_redirect("/go");
  });
  server.handle("/files/长夜.txt", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("长夜", "text/plain");
  });
  save_run r = save(server, "/hop", folder.path);
  EXPECT_EQ(r.output, "已保存: " + folder.path + "/长夜.txt\n");
  EXPECT_EQ(folder.read("长夜.txt"), "长夜");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"长夜.txt"});
}

TEST(SaveDownload, EmptyBodyMakesAnEmptyFile) {
  test_server server;
  temp_folder folder;
  serve_file(server, "/empty.txt", "", "");
  save_run r = save(server, "/empty.txt", folder.path);
  EXPECT_EQ(r.output, "已保存: " + folder.path + "/empty.txt\n");
  EXPECT_EQ(folder.names(), std::vector<std::string>{"empty.txt"});
  EXPECT_EQ(folder.read("empty.txt"), "");
}

TEST(SaveDownload, FailuresLeaveNoFileBehind) {
  test_server server;
  temp_folder folder;
  const std::string big(1 << 20, 'b');
  server.set("/gone", {"gone", 410});
  server.handle("/cut", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(big.size(), "application/octet-stream",
                             [&](size_t, size_t, httplib::DataSink& sink) {
                               sink.write(big.data(), big.size() / 2);
                               return false;  // closes the connection mid-body
                             });
  });
  serve_file(server, "/ok", "fine", "attachment; filename=ok.txt");
  // A part where the whole file was asked, even after the start over.
  server.handle("/part", [](const httplib::Request&, httplib::Response& res) {
    res.status = 206;
    res.set_header("Content-Range", "bytes 0-3/8");
    res.set_content("half", "application/octet-stream");
  });
  const struct {
    std::string path;
    std::string folder;
    std::string line;
  } cases[] = {
      {"/missing", folder.path, "请求出错,错误代码:404\n"},
      {"/gone", folder.path, "请求出错,错误代码:410\n"},
      {"/part", folder.path, "请求出错,错误信息:服务器发来的不是所请求的文件片段\n"},
      {"/cut", folder.path, transfer_failure_line(CURLE_PARTIAL_FILE) + "\n"},
      {"/ok", folder.path + "/no-such-folder",
       "保存失败:无法创建 " + folder.path + "/no-such-folder/ok.txt.part:没有这个文件或目录\n"},
  };
  for (const auto& c : cases) {
    save_run r = save(server, c.path, c.folder);
    // Newer libcurl (8.21) reports a connection cut mid-body as a failed
    // receive.
    const std::string received_error = transfer_failure_line(CURLE_RECV_ERROR) + "\n";
    if (c.path != "/cut" || r.output != received_error) {
      EXPECT_EQ(r.output, c.line) << c.path;
    }
    EXPECT_EQ(r.path, "") << c.path;
    EXPECT_EQ(folder.names(), std::vector<std::string>{}) << c.path;
  }
  // A link that is no web address fails before any request.
  transfer_engine engine(testing::trusting_tests());
  EXPECT_EQ(line_of(save_download(engine, "file:///etc/passwd", folder.path)),
            "请求出错,错误信息:Unsupported protocol\n");
  EXPECT_EQ(folder.names(), std::vector<std::string>{});
}

// With if_taken::skip, a name already taken in the folder ends the save
// before a byte is written: no numbered copy, no ".part", and the transfer
// is dropped, so the server sends only what the connection held.
TEST(SaveDownload, SkipDropsTheTransferWhenTheNameIsTaken) {
  test_server server;
  temp_folder folder;
  constexpr size_t kSize = size_t{64} << 20;
  const std::string chunk(size_t{1} << 16, 'k');
  std::atomic<size_t> sent{0};
  server.handle("/big", [&](const httplib::Request&, httplib::Response& res) {
    sent = 0;
    res.set_header("Content-Disposition", "attachment; filename=\"大.bin\"");
    res.set_content_provider(kSize, "application/octet-stream",
                             [&](size_t offset, size_t length, httplib::DataSink& sink) {
                               const size_t n = std::min({length, chunk.size(), kSize - offset});
                               if (!sink.write(chunk.data(), n)) return false;
                               sent += n;
                               return true;
                             });
  });
  transfer_engine engine(testing::trusting_tests());
  const std::string path = folder.path + "/大.bin";
  const save_result first = save_download(engine, server.url() + "/big", folder.path);
  ASSERT_EQ(first.outcome, save_outcome::saved) << first.failure;
  EXPECT_EQ(first.path, path);
  EXPECT_EQ(sent, kSize);

  const save_result again =
      save_download(engine, server.url() + "/big", folder.path, {}, {}, if_taken::skip);
  EXPECT_EQ(again.outcome, save_outcome::exists) << again.failure;
  EXPECT_EQ(again.path, path);
  EXPECT_EQ(save_line(again), "已存在: " + path);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"大.bin"});
  EXPECT_EQ(fs::file_size(path), kSize);
  EXPECT_LT(sent, kSize / 4);
  EXPECT_EQ(server.requests().size(), 2U);

  // A name still free is saved as without the choice.
  serve_file(server, "/small", "small", "attachment; filename=small.txt");
  const save_result other =
      save_download(engine, server.url() + "/small", folder.path, {}, {}, if_taken::skip);
  EXPECT_EQ(save_line(other), "已保存: " + folder.path + "/small.txt");
  EXPECT_EQ(folder.read("small.txt"), "small");
}

// Bytes that gzip hardly shrinks, so that an encoded answer can be cut
// halfway.
std::string noise(size_t size) {
  std::string out(size, '\0');
  uint32_t x = 2463534242U;
  for (char& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return out;
}

// An answer encoded although identity was asked is undone, unless the
// saved name says the file itself is compressed; and its bytes are never
// resumed by range, whose offsets would be of the encoded ones.
TEST(SaveDownload, EncodedAnswerIsUndoneUnlessTheNameKeepsIt) {
  const std::string text = noise(200000);
  const std::string packed = testing::gzip(text);
  // A server whose coding flips from answer to answer: "gzip", then none,
  // and so on, then "gzip" for good.
  std::vector<std::string> flipping;
  for (int i = 0; i < 8; ++i) flipping.emplace_back(i % 2 == 0 ? "gzip" : "");
  flipping.emplace_back("gzip");
  const struct {
    const char* name;
    std::vector<std::string> codings;  // of each answer in turn, the last for the rest
    size_t cut_request;                // the request whose answer is cut halfway, 0 for none
    std::string saved;
    size_t requests;
  } cases[] = {
      {"书.txt", {"gzip"}, 0, text, 1},
      {"书.txt.gz", {"gzip"}, 0, packed, 2},  // decoding switched off, once
      {"书.TGZ", {"x-gzip"}, 0, packed, 2},
      {"书.br", {"gzip"}, 0, text, 1},
      {"书.txt", {"gzip"}, 1, text, 2},
      {"书.txt.gz", {"gzip"}, 2, packed, 3},
      {"书.txt", {"identity"}, 0, packed, 1},
      // Switched off and on again, then no more: the third answer is taken
      // as it comes.
      {"书.txt.gz", flipping, 0, text, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.codings.front() + " cut " +
                 std::to_string(c.cut_request));
    test_server server;
    temp_folder folder;
    std::vector<std::string> ranges;
    server.handle("/f", [&](const httplib::Request& req, httplib::Response& res) {
      const std::string& coding = c.codings[std::min(ranges.size(), c.codings.size() - 1)];
      ranges.push_back(req.get_header_value("Range"));
      const size_t cut = ranges.size() == c.cut_request ? packed.size() / 2 : SIZE_MAX;
      res.set_header("Content-Disposition",
                     "attachment; filename*=UTF-8''" + percent_encode(c.name));
      if (!coding.empty()) res.set_header("Content-Encoding", coding);
      res.set_header("ETag", "\"v1\"");
      res.set_content_provider(
          packed.size(), "application/octet-stream",
          [&packed, cut](size_t offset, size_t length, httplib::DataSink& sink) {
            if (offset >= cut) return false;  // closes the connection
            return sink.write(packed.data() + offset, std::min(length, cut - offset));
          });
    });
    save_run r = save(server, "/f", folder.path);
    EXPECT_EQ(r.output, "已保存: " + folder.path + "/" + c.name + "\n");
    EXPECT_TRUE(folder.read(c.name) == c.saved) << folder.read(c.name).size();
    EXPECT_EQ(ranges, std::vector<std::string>(c.requests, ""));
  }
}

// A plain-HTTP server on a loopback port of its own that serves one file
// at "/f.txt", or redirects "/up" to `https_target`, and counts the
// requests that reach it.
struct plain_server {
  explicit plain_server(std::string https_target) {
    server.Get("/f.txt", [this](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.set_content("clear", "text/plain");
    });
    server.Get("/up", [this, https_target](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.set_redirect(https_target);
    });
    port = server.bind_to_any_port("127.0.0.1");
    // Bound and listening already: requests wait in the backlog until the
    // thread takes them.
    thread = std::thread([this] { server.listen_after_bind(); });
  }
  // The engine that talks to it goes first, and with it the connection it
  // keeps.
  ~plain_server() {
    server.stop();
    thread.join();
  }
  plain_server(const plain_server&) = delete;
  plain_server& operator=(const plain_server&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }

  httplib::Server server;
  int port = 0;
  std::atomic<int> requests{0};
  std::thread thread;
};

// An https link is never followed to plain http; an http link is fetched as
// given, and may go on to https.
TEST(SaveDownload, HttpsIsNeverFollowedToPlainHttp) {
  test_server tls;
  plain_server plain(tls.url() + "/secure.txt");
  temp_folder folder;
  tls.handle("/down", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(plain.url() + "/f.txt");
  });
  tls.handle("/DOWN", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(plain.url() + "/up");
  });
  serve_file(tls, "/secure.txt", "sealed", "");
  const std::string refused = transfer_failure_line(CURLE_UNSUPPORTED_PROTOCOL) + "\n";
  const struct {
    std::string link;
    std::string line;
    int plain_requests;
    std::vector<std::string> names;
  } cases[] = {
      {tls.url() + "/down", refused, 0, {}},
      {"HTTPS" + tls.url().substr(5) + "/DOWN", refused, 0, {}},
      {plain.url() + "/f.txt", "已保存: " + folder.path + "/f.txt\n", 1, {"f.txt"}},
      {plain.url() + "/up", "已保存: " + folder.path + "/secure.txt\n", 1, {"secure.txt"}},
  };
  for (const auto& c : cases) {
    plain.requests = 0;
    transfer_engine engine(testing::trusting_tests());
    EXPECT_EQ(line_of(save_download(engine, c.link, folder.path)), c.line) << c.link;
    EXPECT_EQ(plain.requests, c.plain_requests) << c.link;
    EXPECT_EQ(folder.names(), c.names) << c.link;
    for (const auto& name : folder.names()) fs::remove(folder.path + "/" + name);
  }
}

// The disk filling up, as the file size limit shows it: the write fails.
TEST(SaveDownload, FullDiskGivesTheSaveFailureLine) {
  test_server server;
  temp_folder folder;
  serve_file(server, "/big.bin", std::string(4 << 20, 'z'), "");
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = 256 << 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  save_run r = save(server, "/big.bin", folder.path);
  ::setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(r.output, "保存失败:无法写入 " + folder.path + "/big.bin.part:文件过大\n");
  EXPECT_EQ(folder.names(), std::vector<std::string>{});
}

// The rename at the end fails when the ".part" file is gone meanwhile; the
// line names both files.
TEST(SaveDownload, FailedRenameNamesBothFiles) {
  test_server server;
  temp_folder folder;
  const std::string part = folder.path + "/gone.txt.part";
  server.handle("/gone.txt", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(8, "text/plain", [&](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset == 0) return sink.write("half", 4);
      // Once the client has made its file, take it away before the rest.
      for (int i = 0; i < 1000 && !fs::exists(part); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      fs::remove(part);
      return sink.write("rest", 4);
    });
  });
  save_run r = save(server, "/gone.txt", folder.path);
  EXPECT_EQ(r.output, "保存失败:无法重命名 " + part + " 为 " + folder.path +
                          "/gone.txt:没有这个文件或目录\n");
  EXPECT_EQ(r.path, "");
  EXPECT_EQ(folder.names(), std::vector<std::string>{});
}

// Every name up to "x (9999).txt" taken: the save gives up in Chinese.
TEST(SaveDownload, NoFreeNameIsSaidInChinese) {
  test_server server;
  temp_folder folder;
  serve_file(server, "/x.txt", "x", "");
  std::ofstream(folder.path + "/x.txt").put('o');
  for (int n = 1; n < 10000; ++n) {
    std::ofstream(folder.path + "/x (" + std::to_string(n) + ").txt").put('o');
  }
  save_run r = save(server, "/x.txt", folder.path);
  EXPECT_EQ(r.output,
            "保存失败:没有可用的文件名:" + folder.path + "/x.txt 和它的 9999 个编号名称都已存在\n");
  EXPECT_EQ(r.path, "");
  EXPECT_EQ(folder.names().size(), 10000U);
}

}  // namespace
}  // namespace velmarra
