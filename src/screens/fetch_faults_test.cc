// Network faults: every way a fetch can go wrong ends in one error line and
// a failed result, never a crash, a hang or a partial page.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "screens/fetch_page.h"
#include "site/failure.h"
#include "testing/gzip.h"
#include "testing/handlers.h"
#include "testing/server.h"

namespace velmarra {
namespace {

using handler = std::function<void(const httplib::Request&, httplib::Response&)>;
using testing::fetch_captured;
using testing::gate;
using testing::test_server;

// The line a failed fetch writes for `code`, whose libcurl text its
// versions word differently.
std::string error_line(CURLcode code) { return transfer_failure_line(code) + "\n"; }

// Each row gets a server of its own and three fetches: a good one, the faulty one, and a good one
// again. The handlers hold the gate and the strings by reference, so these are declared before the
// table and outlive every server.
TEST(FetchFaults, EachFaultGivesOneErrorLine) {
  gate held;
  const std::string big(5000, 'x');
  // 10 << 20 is 10 MiB of a single letter, which gzip packs far below the 1 << 20 byte limit of
  // its row. The limit can therefore trip only if decoded bytes are counted, not the bytes on the
  // wire.
  const std::string expanding = testing::gzip(std::string(10 << 20, 'a'));
  struct fault {
    const char* name;
    handler serve;
    fetch_options options;
    std::string line;
  } faults[] = {
      {"nothing sent after the request",
       [&](const httplib::Request&, httplib::Response& res) {
         // Blocks until the loop calls release() after the fetch has returned, so the one-second
         // stall limit has to end the wait.
         held.wait();
         res.set_content("late", "text/html");
       },
       {.stall_seconds = 1},
       error_line(CURLE_OPERATION_TIMEDOUT)},
      {"headers sent, then nothing",
       [&](const httplib::Request&, httplib::Response& res) {
         // The given size puts a length of 5000 into the headers, and the provider then blocks
         // before any body byte. Unlike the row above, the stall here begins after the answer has
         // started.
         res.set_content_provider(big.size(), "text/html", [&](size_t, size_t, httplib::DataSink&) {
           held.wait();
           return false;
         });
       },
       {.stall_seconds = 1},
       error_line(CURLE_OPERATION_TIMEDOUT)},
      {"connection cut mid-body",
       [&](const httplib::Request&, httplib::Response& res) {
         res.set_content_provider(big.size(), "text/html",
                                  [&](size_t, size_t, httplib::DataSink& sink) {
                                    // Sends 2500 of the 5000 declared bytes, so the client can
                                    // tell that the body is short and must not yield the half it
                                    // has.
                                    sink.write(big.data(), big.size() / 2);
                                    return false;  // closes the connection
                                  });
       },
       {},
       error_line(CURLE_PARTIAL_FILE)},
      {"redirect loop",
       [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/fault"); },
       {},
       error_line(CURLE_TOO_MANY_REDIRECTS)},
      {"redirect to a file",
       [](const httplib::Request&, httplib::Response& res) {
         // The expected line complains of the protocol, which shows that the redirect is refused
         // by its scheme and not by what the path holds.
         res.set_redirect("file:///etc/passwd");
       },
       {},
       "请求出错,错误信息:Unsupported protocol\n"},
      {"redirect to ftp",
       [](const httplib::Request&, httplib::Response& res) {
         // Nothing has to listen for ftp: a refused scheme gives the protocol line, while an
         // attempt to connect would give a different one.
         res.set_redirect("ftp://127.0.0.1/x");
       },
       {},
       "请求出错,错误信息:Unsupported protocol\n"},
      {"declared body above the limit",
       [&](const httplib::Request&, httplib::Response& res) { res.set_content(big, "text/html"); },
       {.max_body_bytes = 4999},
       "请求出错,错误信息:Maximum file size exceeded\n"},
      {"chunked body above the limit",
       [&](const httplib::Request&, httplib::Response& res) {
         // A chunked answer declares no length, so the limit can only be met while reading. The
         // provider would send 5000 bytes at offsets 0, 5000, 10000 and 15000 and finish at 20000;
         // the limit of 12000 is passed within the third piece.
         res.set_chunked_content_provider("text/html", [&](size_t offset, httplib::DataSink& sink) {
           if (offset < 4 * big.size()) {
             sink.write(big.data(), big.size());
           } else {
             sink.done();
           }
           return true;
         });
       },
       {.max_body_bytes = 12000},
       "请求出错,错误信息:Maximum file size exceeded\n"},
      {"gzip body expanding beyond the limit",
       [&](const httplib::Request&, httplib::Response& res) {
         res.set_header("Content-Encoding", "gzip");
         res.set_content(expanding, "text/html");
       },
       {.max_body_bytes = 1 << 20},
       "请求出错,错误信息:Maximum file size exceeded\n"},
  };
  for (auto& f : faults) {
    // A new server per row starts the handshake count at zero, which the last check of the loop
    // relies on.
    test_server server;
    server.handle("/fault", f.serve);
    server.set("/ok", {big});
    testing::use_site(server.url());
    // The gate is shared by all rows and was released in the one before. Left open, it would let
    // the second stalling handler run straight through.
    held.open = false;
    // The fault comes on a connection kept from a good fetch, and leaves
    // neither the connection nor its limits to the next one.
    testing::fetch_outcome before = fetch_captured(server.url() + "/ok");
    testing::fetch_outcome o = fetch_captured(server.url() + "/fault", f.options);
    // Lets a handler that is still blocked finish, so that it does not hold up the server's
    // shutdown at the end of the row.
    held.release();
    testing::fetch_outcome after = fetch_captured(server.url() + "/ok");
    EXPECT_EQ(before.text, big) << f.name;
    EXPECT_FALSE(o.text) << f.name;
    // Newer libcurl (8.21) reports a connection cut mid-body as a failed
    // receive.
    const bool cut_as_receive_error =
        f.line == error_line(CURLE_PARTIAL_FILE) && o.written == error_line(CURLE_RECV_ERROR);
    // Only the row of the cut connection expects the partial-file line, so the other wording is
    // accepted there and nowhere else.
    if (!cut_as_receive_error) {
      EXPECT_EQ(o.written, f.line) << f.name;
    }
    EXPECT_EQ(after.text, big) << f.name;
    EXPECT_EQ(after.written, "") << f.name;
    // Counts full handshakes only. If a fault costs the connection, the next fetch may open
    // another, but it has to resume the TLS session instead of negotiating a new one.
    EXPECT_EQ(server.handshakes().full, 1) << f.name;
  }
}

// Every limit is met exactly: the body is 5000 bytes against a limit of 5000, and /hop1 to /hop2
// to /page takes the two redirects allowed. An off-by-one in either check would fail here.
TEST(FetchFaults, LimitsLetThroughWhatIsWithinThem) {
  const std::string body(5000, 'x');
  test_server server;
  server.set("/page", {body});
  server.handle("/hop1",
                [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hop2"); });
  server.handle("/hop2",
                [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/page"); });
  server.handle("/gz", [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Encoding", "gzip");
    // The decoded size is what must fit, and it is again exactly 5000 bytes.
    res.set_content(testing::gzip(body), "text/html");
  });
  testing::use_site(server.url());
  for (const char* path : {"/page", "/hop1", "/gz"}) {
    testing::fetch_outcome o =
        fetch_captured(server.url() + path, {.max_body_bytes = 5000, .max_redirects = 2});
    EXPECT_EQ(o.text, body) << path;
    EXPECT_EQ(o.written, "") << path;
  }
}

TEST(FetchFaults, NameThatDoesNotResolve) {
  // The .invalid top-level domain is reserved and never resolves, so the result does not depend on
  // a real host.
  testing::fetch_outcome o = fetch_captured("https://velmarra-test.invalid/");
  EXPECT_FALSE(o.text);
  EXPECT_EQ(o.written, error_line(CURLE_COULDNT_RESOLVE_HOST));
}

// A listener that the kernel accepts connections for but that never answers,
// not even the TLS handshake.
TEST(FetchFaults, SilentListenerTimesOutTheConnect) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  // Zero-filled, so the port stays 0 and bind lets the kernel pick a free one; getsockname below
  // reads it back for the URL.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // No accept follows. The kernel completes the TCP connection by itself and keeps it in the
  // backlog.
  ASSERT_EQ(::listen(fd, 4), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string url = "https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
  // Since TCP connects at once, the 1000 ms must also cover the TLS handshake, or the fetch would
  // go on waiting for an answer that never comes.
  testing::fetch_outcome o = fetch_captured(url, {.connect_timeout_ms = 1000});
  ::close(fd);
  EXPECT_FALSE(o.text);
  EXPECT_EQ(o.written, error_line(CURLE_OPERATION_TIMEDOUT));
}

}  // namespace
}  // namespace velmarra
