// The transfer engine against real servers: transfers in flight at once as
// streams of one HTTP/2 connection or in turn on one HTTP/1.1 connection,
// what a response tells (the final head, the body or a sink, the TLS facts
// and timings), the handshake that reads an untrusted certificate, and what
// the run keeps between transfers.
#include "site/engine.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/cutter.h"
#include "testing/gzip.h"
#include "testing/handlers.h"
#include "testing/nghttpd.h"
#include "testing/ports.h"
#include "testing/proxy.h"
#include "testing/server.h"

namespace velmarra {
namespace {

using std::chrono::milliseconds;
using testing::gate;
using testing::overlap;
using testing::test_server;
using testing::trusting_tests;

// Only the address is set. Limits and flags keep the defaults of request, and a test changes them
// on the copy it gets back.
request get(const std::string& url) {
  request r;
  r.url = url;
  return r;
}

// Runs `engine` until every transfer started has ended; returns them by id.
std::map<transfer_id, response> run_all(transfer_engine& engine) {
  std::map<transfer_id, response> done;
  while (in_flight(engine) > 0) {
    // One call of run() may bring back only some of the transfers, so in_flight() decides when to
    // stop, not the size of a batch.
    for (finished_transfer& f : run(engine)) done.emplace(f.id, std::move(f.result));
  }
  return done;
}

// The answer carries the request's own n, so a test can tell that each body came back under the
// right transfer id. Every request passes through counted.hold, and the tests then compare
// counted.peak with the number of handlers they expect at work at once.
void serve_numbered(test_server& server, overlap& counted, int wanted, milliseconds longest) {
  server.handle("/book",
                [&counted, wanted, longest](const httplib::Request& req, httplib::Response& res) {
                  counted.hold(wanted, longest);
                  res.set_content("book " + req.get_param_value("n"), "text/plain");
                });
}

TEST(TransferEngine, TransfersInFlightOverHttp2AreStreamsOfOneConnection) {
  const std::string nghttpx = testing::nghttpx_program();
  if (nghttpx.empty()) {
    // GTEST_SKIP returns from the test body, so nothing below runs where nghttpx is absent.
    GTEST_SKIP() << "nghttpx is not installed (Debian package nghttp2-proxy); "
                    "the HTTP/2 front of the test server needs it";
  }
  constexpr int kBooks = 3;
  test_server backend;
  overlap counted;
  // nghttpx passes each stream on over a backend connection of its own: the
  // streams in flight at once reach the handler at once.
  serve_numbered(backend, counted, kBooks, std::chrono::seconds(10));
  testing::http2_front front(nghttpx, backend.port);
  {
    // The inner block destroys the engine before stop_and_read_log is called, so the client is
    // finished by the time the log is read.
    transfer_engine engine(trusting_tests());
    std::map<transfer_id, int> book;
    for (int n = 1; n <= kBooks; ++n) {
      // All three are started before the first run, so they can be in flight together. The id is
      // mapped to n because transfers may end in another order than they were started.
      book[start(engine, get(front.url() + "/book?n=" + std::to_string(n)))] = n;
    }
    for (const auto& [id, r] : run_all(engine)) {
      EXPECT_EQ(r.code, CURLE_OK) << r.code_text;
      EXPECT_EQ(r.status, 200);
      EXPECT_EQ(r.body, "book " + std::to_string(book[id]));
      EXPECT_EQ(r.http_version, "HTTP/2");
    }
  }
  // All three requests were in the handler at the same time. Had they taken turns on one
  // connection, the peak would be 1, as in the HTTP/1.1 test below.
  EXPECT_EQ(counted.peak, kBooks);
  std::istringstream log(front.stop_and_read_log());
  std::set<std::string> client_ports;
  int lines = 0;
  // Each log line is four fields parted by blanks, and the loop ends when one cannot be read. The
  // ports go into a set: three requests from one client port leave one entry, while three
  // connections open at once would leave three.
  for (std::string port, version, path, status; log >> port >> version >> path >> status;) {
    client_ports.insert(port);
    EXPECT_EQ(version, "HTTP/2") << path;
    ++lines;
  }
  EXPECT_EQ(lines, kBooks);
  EXPECT_EQ(client_ports.size(), 1U);
}

TEST(TransferEngine, TransfersInFlightOverHttp11TakeTurnsOnOneConnection) {
  test_server server;
  overlap counted;
  // Two are wanted so that a second request would have time to show itself in the handler. Turns
  // on one connection never bring it, hence the short bound of 200 ms in place of the ten seconds
  // used above.
  serve_numbered(server, counted, 2, milliseconds(200));
  transfer_engine engine(trusting_tests());
  std::map<transfer_id, int> book;
  for (int n = 1; n <= 4; ++n) {
    book[start(engine, get(server.url() + "/book?n=" + std::to_string(n)))] = n;
  }
  const std::map<transfer_id, response> done = run_all(engine);
  ASSERT_EQ(done.size(), 4U);
  for (const auto& [id, r] : done) {
    EXPECT_EQ(r.code, CURLE_OK) << r.code_text;
    EXPECT_EQ(r.body, "book " + std::to_string(book[id]));
    EXPECT_EQ(r.http_version, "HTTP/1.1");
  }
  // The three counts work together: a peak of 1 rules out overlap, four requests rule out a
  // transfer lost or repeated, and one connection shows that the waiting transfers queued for it
  // instead of opening their own.
  EXPECT_EQ(counted.peak, 1);
  EXPECT_EQ(server.requests().size(), 4U);
  EXPECT_EQ(server.connections(), 1U);
}

TEST(TransferEngine, HeadIsTheFinalResponsesAndComesBeforeItsBody) {
  test_server server;
  // The redirect sets an ETag that differs from the one of /final, and a Content-Disposition and
  // Retry-After that /final does not send. Whatever the engine kept from this first head would
  // show in the checks of r.headers below.
  server.handle("/moved", [](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "/final");
    res.set_header("ETag", "\"moved\"");
    res.set_header("Content-Disposition", "attachment; filename=moved.txt");
    res.set_header("Retry-After", "5");
    res.set_content("moved body", "text/html");
  });
  server.handle("/final", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("ETag", "\"final\"");
    res.set_header("Last-Modified", "Wed, 21 Oct 2015 07:28:00 GMT");
    res.set_content("final body", "application/octet-stream");
  });
  server.handle("/empty", [](const httplib::Request&, httplib::Response& res) {
    // The blanks around the value must not reach headers.etag: the event expected for this path
    // is: head 200 "empty" /empty.
    res.set_header("ETag", "  \"empty\"  ");
  });
  transfer_engine engine(trusting_tests());

  std::vector<std::string> events;
  std::string sunk;
  transfer_observer observer;
  observer.on_head = [&](const response& so_far) {
    // Cutting off the length of server.url() leaves the path alone, so the expected events do not
    // depend on the port the server got.
    events.push_back("head " + std::to_string(so_far.status) + " " + so_far.headers.etag + " " +
                     so_far.effective_url.substr(server.url().size()));
    return true;
  };
  observer.on_body = [&](std::string_view bytes) {
    // A body may arrive in several pieces. Only the first one is recorded, while sunk is still
    // empty, so the list of events is the same however the bytes are split.
    if (sunk.empty()) events.emplace_back("body");
    sunk += bytes;
    return true;
  };
  response r = perform(engine, get(server.url() + "/moved"), observer);
  EXPECT_EQ(r.code, CURLE_OK) << r.code_text;
  // One head and no more: the 302 on the way is not announced, and its "moved body" does not reach
  // the sink.
  EXPECT_EQ(events, (std::vector<std::string>{"head 200 \"final\" /final", "body"}));
  EXPECT_EQ(sunk, "final body");
  EXPECT_EQ(r.body, "");  // the sink had it
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.redirects, 1);
  EXPECT_EQ(r.effective_url, server.url() + "/final");
  EXPECT_EQ(r.headers.etag, "\"final\"");
  EXPECT_EQ(r.headers.last_modified, "Wed, 21 Oct 2015 07:28:00 GMT");
  EXPECT_EQ(r.headers.content_type, "application/octet-stream");
  // The header's value is kept as text; "final body" is 10 bytes long.
  EXPECT_EQ(r.headers.content_length, "10");
  EXPECT_EQ(r.headers.content_disposition, "");
  EXPECT_EQ(r.headers.retry_after, "");

  // Without a body the head comes at the end; without a sink the body is
  // gathered.
  events.clear();
  observer.on_body = nullptr;
  r = perform(engine, get(server.url() + "/empty"), observer);
  EXPECT_EQ(r.code, CURLE_OK) << r.code_text;
  EXPECT_EQ(events, (std::vector<std::string>{"head 200 \"empty\" /empty"}));
  r = perform(engine, get(server.url() + "/final"));
  EXPECT_EQ(r.body, "final body");
}

TEST(TransferEngine, CallerStopsAndBodyLimit) {
  const std::string big(5000, 'x');
  test_server server;
  server.set("/big", {big});
  server.handle("/chunked", [&](const httplib::Request&, httplib::Response& res) {
    // httplib calls the provider again and again with the bytes sent so far as offset: 0, 5000,
    // 10000 and 15000 each write 5000 bytes, and 20000 ends the body. A chunked response announces
    // no length, so a limit can only be noticed while the bytes come in.
    res.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
      if (offset < 4 * big.size()) {
        sink.write(big.data(), big.size());
      } else {
        sink.done();
      }
      return true;
    });
  });
  const auto stop_at_head = [](const response&) { return false; };
  const auto stop_in_body = [](std::string_view) { return false; };
  const auto take_all = [](std::string_view) { return true; };
  const struct {
    const char* name;
    const char* path;
    // The limit is inclusive: the 5000 bytes of /big pass with 5000 and fail with 4999. With
    // no_size_limit set it does not count, and all 20000 bytes of /chunked arrive despite a limit
    // of 12000.
    size_t limit;
    bool no_size_limit;
    transfer_observer observer;
    CURLcode code;
    // True when an observer's callback returned false. A body over the limit also ends the
    // transfer early but leaves this false, so a caller can tell its own stop from a failure.
    bool stopped;
    // The size of response::body at the end. For /chunked with 12000 the first two pieces, 10000
    // bytes, still fit and the third goes over; 0 is expected, so a partial body is not handed
    // out.
    size_t gathered;
  } cases[] = {
      {"stopped at the head",
       "/big",
       64 << 20,
       false,
       {stop_at_head, take_all, {}},
       CURLE_WRITE_ERROR,
       true,
       0},
      {"stopped by the sink",
       "/big",
       64 << 20,
       false,
       {{}, stop_in_body, {}},
       CURLE_WRITE_ERROR,
       true,
       0},
      {"within the limit", "/big", 5000, false, {}, CURLE_OK, false, 5000},
      {"announced over the limit", "/big", 4999, false, {}, CURLE_FILESIZE_EXCEEDED, false, 0},
      {"chunked over the limit", "/chunked", 12000, false, {}, CURLE_FILESIZE_EXCEEDED, false, 0},
      {"chunked into a sink over the limit",
       "/chunked",
       12000,
       false,
       {{}, take_all, {}},
       CURLE_FILESIZE_EXCEEDED,
       false,
       0},
      {"no size limit", "/chunked", 12000, true, {}, CURLE_OK, false, 20000},
  };
  // One engine serves the whole table, so each case also runs after the stops and failures of
  // those before it.
  transfer_engine engine(trusting_tests());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    request req = get(server.url() + c.path);
    req.limits.max_body_bytes = c.limit;
    req.no_size_limit = c.no_size_limit;
    response r = perform(engine, req, c.observer);
    EXPECT_EQ(r.code, c.code) << r.code_text;
    EXPECT_EQ(r.stopped, c.stopped);
    EXPECT_EQ(r.body.size(), c.gathered);
    // The engine is fit for the next transfer.
    EXPECT_EQ(perform(engine, get(server.url() + "/big")).body, big);
  }
}

TEST(TransferEngine, HandshakeOnlyReadsAnUntrustedIssuerAndLeavesNothingToReuse) {
  test_server server(testing::pki().inspected);
  server.set("/", {"page"});
  transfer_engine engine(trusting_tests());
  request handshake = get(server.url() + "/");
  handshake.handshake_only = true;
  // The second round runs after a bare handshake and a refused transfer to the same server, so
  // anything either of them left behind would have its chance to be reused.
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const response r = perform(engine, handshake);
    // The result is CURLE_OK although the certificate is not trusted: this kind of transfer
    // reports the issuer and leaves the verdict to tls_verified. The status stays 0 because no
    // request is sent.
    EXPECT_EQ(r.code, CURLE_OK) << r.code_text << ": " << r.error_detail;
    EXPECT_NE(r.issuer.find(testing::kForeignIssuer), std::string::npos) << r.issuer;
    EXPECT_EQ(r.tls_verified, false);
    EXPECT_EQ(r.status, 0);
    // Neither its connection nor its TLS session serves a transfer that
    // checks the certificate.
    const response page = perform(engine, get(server.url() + "/"));
    EXPECT_EQ(page.code, CURLE_PEER_FAILED_VERIFICATION) << page.code_text;
    EXPECT_EQ(page.tls_verified, false);
  }
  // Two rounds of two transfers reached the server, yet none got as far as a request, and none
  // resumed a TLS session.
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(server.handshakes().resumed, 0);
}

TEST(TransferEngine, NewConnectionTellsItsTlsFactsAndTimings) {
  test_server server;
  server.set("/", {"page"});
  transfer_engine engine(trusting_tests());
  request first = get(server.url() + "/");
  first.tls_facts = true;
  const response r = perform(engine, first);
  EXPECT_EQ(r.code, CURLE_OK) << r.code_text;
  EXPECT_EQ(r.primary_ip, "127.0.0.1");
  EXPECT_EQ(r.http_version, "HTTP/1.1");
  EXPECT_TRUE(r.tls_version.starts_with("TLSv1.")) << r.tls_version;
  EXPECT_NE(r.issuer.find("Velmarra test CA"), std::string::npos) << r.issuer;
  EXPECT_EQ(r.tls_verified, true);
  const transfer_timings& t = r.timings;
  // ASSERT, because the lines below dereference these values and the test must end here if one is
  // missing.
  ASSERT_TRUE(t.name_lookup_us && t.connect_us && t.tls_us && t.first_byte_us && t.total_us);
  // The times all count from the start of the transfer, so each step's value includes those before
  // it. On the loopback two steps may read the same, hence "less or equal".
  EXPECT_LE(*t.name_lookup_us, *t.connect_us);
  EXPECT_LE(*t.connect_us, *t.tls_us);
  EXPECT_LE(*t.tls_us, *t.first_byte_us);
  EXPECT_LE(*t.first_byte_us, *t.total_us);

  // The kept connection: verified when made, and timed from the request on.
  const response again = perform(engine, first);
  EXPECT_EQ(again.code, CURLE_OK) << again.code_text;
  // No handshake takes place for this transfer, as the single connection counted below shows, so
  // the verdict has to come from the one that opened the connection.
  EXPECT_EQ(again.tls_verified, true);
  EXPECT_TRUE(again.timings.first_byte_us && again.timings.total_us);
  EXPECT_EQ(server.connections(), 1U);
}

TEST(TransferEngine, KeptConnectionsServeTheRunAndAClosedOneIsReplacedSilently) {
  test_server server;
  server.set("/a", {"page a"});
  // The whole response, then the connection closed, with no word of it in
  // the response: the client keeps a connection that is gone.
  server.handle("/last", [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(4, "text/plain", [](size_t, size_t, httplib::DataSink& sink) {
      sink.write("last", 4);
      // All four announced bytes are out by now, so the body is complete, and returning false
      // makes httplib drop the connection. In the /cut handler further down, the same return after
      // half the bytes makes a broken body.
      return false;
    });
  });
  transfer_engine engine(trusting_tests());
  const auto fetch = [&](const std::string& path) {
    const response r = perform(engine, get(server.url() + path));
    // EXPECT and not ASSERT: the lambda returns a value, and the bare return inside ASSERT would
    // not compile here.
    EXPECT_EQ(r.code, CURLE_OK) << path << ": " << r.code_text;
    return r.body;
  };
  EXPECT_EQ(fetch("/a"), "page a");
  EXPECT_EQ(fetch("/a"), "page a");
  EXPECT_EQ(server.connections(), 1U);
  EXPECT_EQ(fetch("/last"), "last");
  EXPECT_EQ(fetch("/a"), "page a");
  // The first connection carried /a twice and then /last; only the /a after that needed a second
  // one.
  EXPECT_EQ(server.connections(), 2U);
  // The new connection takes up the first one's TLS session.
  EXPECT_EQ(server.handshakes().full, 1);
  EXPECT_EQ(server.handshakes().resumed, 1);

  // Closing drops the remembered TLS sessions along with the connections: the next fetch makes a
  // full handshake, so full goes from 1 to 2 while resumed stays at 1.
  close_connections(engine);
  EXPECT_EQ(fetch("/a"), "page a");
  EXPECT_EQ(server.connections(), 3U);
  EXPECT_EQ(server.handshakes().full, 2);
  EXPECT_EQ(server.handshakes().resumed, 1);
}

TEST(TransferEngine, RunHandsBackWhatEndedOrReturnsAtTheTimeGiven) {
  // Two servers, because transfers to a single HTTP/1.1 server take turns on one connection: the
  // quick page would otherwise wait behind the held one.
  test_server slow;
  test_server quick;
  gate held;
  slow.handle("/held", [&](const httplib::Request&, httplib::Response& res) {
    held.wait();
    res.set_content("late", "text/plain");
  });
  quick.set("/page", {"page"});
  transfer_engine engine(trusting_tests());
  const transfer_id late = start(engine, get(slow.url() + "/held"));
  const transfer_id ftp = start(engine, get("ftp://127.0.0.1/x"));
  const transfer_id relative = start(engine, get("127.0.0.1/page"));
  // Bad addresses end at once, without traffic.
  std::vector<finished_transfer> ended = run(engine);
  // ASSERT guards the indexing that follows. The two bad addresses come back together, in the
  // order they were started, without waiting for the held transfer started before them.
  ASSERT_EQ(ended.size(), 2U);
  EXPECT_EQ(ended[0].id, ftp);
  EXPECT_EQ(ended[0].result.code, CURLE_UNSUPPORTED_PROTOCOL);
  EXPECT_EQ(ended[1].id, relative);
  EXPECT_EQ(ended[1].result.code, CURLE_URL_MALFORMAT);
  // A time that has come: back at once, the held transfer still on its way.
  EXPECT_TRUE(run(engine, std::chrono::steady_clock::now()).empty());
  EXPECT_EQ(in_flight(engine), 1U);
  // One transfer made and waited for meanwhile; the other stays for run().
  EXPECT_EQ(perform(engine, get(quick.url() + "/page")).body, "page");
  EXPECT_EQ(in_flight(engine), 1U);
  // The release has to come before the next run(), which is given no time to return at and so
  // waits until a transfer ends.
  held.release();
  ended = run(engine);
  ASSERT_EQ(ended.size(), 1U);
  EXPECT_EQ(ended[0].id, late);
  EXPECT_EQ(ended[0].result.body, "late");
  // With nothing in flight, run() returns an empty list at once, even without a time given.
  EXPECT_TRUE(run(engine).empty());
}

TEST(TransferEngine, TransientFailuresAreTheOnesALaterTryMayNotMeet) {
  const std::string big(5000, 'x');
  const std::string cut(2000, 'x');
  test_server server;
  gate held;
  server.handle("/cut", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(cut.size(), "text/plain",
                             [&](size_t, size_t, httplib::DataSink& sink) {
                               // 2000 bytes are announced, 1000 are sent, and the connection is
                               // then dropped, so the client sees a body that ends too soon.
                               sink.write(cut.data(), cut.size() / 2);
                               return false;
                             });
  });
  server.handle("/silent", [&](const httplib::Request&, httplib::Response& res) {
    // Waits until the release at the end of the test, so the client's stall limit of one second
    // ends the transfer first.
    held.wait();
    res.set_content("late", "text/plain");
  });
  server.handle("/loop",
                [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
  server.set("/big", {big});
  test_server untrusted(testing::pki().self_signed);
  // Four ways for a handshake to fail. Reset, close and silence count as transient; an alert does
  // not, since there the other side has answered with a refusal.
  testing::handshake_cutter reset(testing::handshake_cutter::how::reset);
  testing::handshake_cutter closed(testing::handshake_cutter::how::close);
  testing::handshake_cutter alert(testing::handshake_cutter::how::alert);
  testing::handshake_cutter silent(testing::handshake_cutter::how::silent);
  const auto at = [](int port) { return "https://127.0.0.1:" + std::to_string(port) + "/"; };
  const struct {
    const char* name;
    std::string url;
    bool transient;
  } cases[] = {
      {"connection refused", at(testing::free_port()), true},
      {"cut in the body", server.url() + "/cut", true},
      {"silent for the stall limit", server.url() + "/silent", true},
      {"handshake never answered", at(silent.port), true},
      {"handshake reset", at(reset.port), true},
      {"handshake closed", at(closed.port), true},
      {"handshake refused by an alert", at(alert.port), false},
      {"certificate not trusted", untrusted.url() + "/", false},
      {"redirect loop", server.url() + "/loop", false},
      {"body over the limit", server.url() + "/big", false},
      {"no address", "/big", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new engine for each case, so no connection or session left by one failure can change the
    // next result.
    transfer_engine engine(trusting_tests());
    request req = get(c.url);
    // The short times keep each silent case to about a second. The size limit of 4999 is one byte
    // below /big and leaves room for the 2000 bytes of /cut, so that case fails by the cut alone.
    req.limits.connect_timeout_ms = 1000;
    req.limits.stall_seconds = 1;
    req.limits.max_body_bytes = 4999;
    const response r = perform(engine, req);
    EXPECT_NE(r.code, CURLE_OK);
    EXPECT_EQ(is_transient_failure(r), c.transient)
        << r.code_text << ": " << r.error_detail << " (system error " << r.os_error << ")";
  }
  // The /silent handler is still waiting on the gate although its client gave up; this lets it
  // return.
  held.release();
}

TEST(TransferEngine, ProxyRulesOfTheConfiguration) {
  test_server server;
  server.set("/", {"page"});
  testing::http_proxy proxy;
  // A proxy in the environment that nothing listens on: a transfer that
  // follows it fails.
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(testing::free_port());
  ::setenv("https_proxy", nowhere.c_str(), 1);
  const struct {
    const char* name;
    std::string proxy;
    std::string no_proxy;
    bool tunnelled;
  } cases[] = {
      {"none: direct, whatever the environment says", "none", "", false},
      {"a proxy of the settings", proxy.url(), "", true},
      {"a host on the proxy's bypass list", proxy.url(), "localhost,127.0.0.1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    site_config config = trusting_tests();
    config.proxy = c.proxy;
    config.no_proxy = c.no_proxy;
    // The cases share one proxy and its list of tunnels keeps growing, so each case is judged by
    // the difference.
    const size_t tunnels_before = proxy.tunnels().size();
    {
      transfer_engine engine(config);
      const response r = perform(engine, get(server.url() + "/"));
      EXPECT_EQ(r.code, CURLE_OK) << r.code_text;
      // The site's response, not the proxy's answer to CONNECT.
      EXPECT_EQ(r.status, 200);
      EXPECT_EQ(r.headers.content_type, "text/html; charset=utf-8");
      EXPECT_EQ(r.body, "page");
    }
    EXPECT_EQ(proxy.tunnels().size() - tunnels_before, c.tunnelled ? 1U : 0U);
  }
  {
    // No proxy set: the environment's is followed.
    transfer_engine engine(trusting_tests());
    // The server itself answered in the cases above, so a refused connection here can only come
    // from the dead proxy in the environment.
    EXPECT_EQ(perform(engine, get(server.url() + "/")).code, CURLE_COULDNT_CONNECT);
  }
  ::unsetenv("https_proxy");
}

TEST(TransferEngine, RequestVariationsReachTheWire) {
  const std::string text = "the file's text";
  test_server server;
  server.handle("/file", [&](const httplib::Request& req, httplib::Response& res) {
    // Ranges are this handler's to answer; the library would cut the body.
    const_cast<httplib::Request&>(req).ranges.clear();
    // The body is gzip whatever the request accepts. The second fetch asks for identity and still
    // gets coded bytes, which shows that decode = false hands them over untouched.
    res.set_header("Content-Encoding", "gzip");
    res.set_content(testing::gzip(text), "application/octet-stream");
  });
  server.handle("/to-http", [](const httplib::Request&, httplib::Response& res) {
    // The two outcomes can be told apart by their codes: following the redirect ends in a refused
    // connection on port 1, refusing it in CURLE_UNSUPPORTED_PROTOCOL.
    res.set_redirect("http://127.0.0.1:1/file");
  });
  transfer_engine engine(trusting_tests());

  response r = perform(engine, get(server.url() + "/file"));
  EXPECT_EQ(r.body, text);
  request saved = get(server.url() + "/file");
  saved.identity = true;
  saved.decode = false;
  // Only the span is given here; it goes out as "bytes=10-", as the server's record shows below.
  saved.range = "10-";
  saved.extra_headers = {"If-Range: \"v1\""};
  r = perform(engine, saved);
  EXPECT_EQ(r.body, testing::gzip(text));
  EXPECT_EQ(r.headers.content_encoding, "gzip");
  const std::vector<testing::request_record> seen = server.requests();
  ASSERT_EQ(seen.size(), 2U);
  // headers holds whole "name: value" lines, while the server records the value alone, so the name
  // is cut off. This relies on the user agent being the first entry.
  for (const auto& s : seen) EXPECT_EQ(s.user_agent, headers[0].substr(strlen("user-agent: ")));
  EXPECT_NE(seen[0].accept_encoding.find("gzip"), std::string::npos) << seen[0].accept_encoding;
  EXPECT_EQ(seen[0].range, "");
  EXPECT_EQ(seen[0].if_range, "");
  EXPECT_EQ(seen[1].accept_encoding, "identity");
  EXPECT_EQ(seen[1].range, "bytes=10-");
  EXPECT_EQ(seen[1].if_range, "\"v1\"");

  // From https to plain http: followed for a page, refused for a save.
  request kept_secure = get(server.url() + "/to-http");
  kept_secure.no_downgrade = true;
  EXPECT_EQ(perform(engine, kept_secure).code, CURLE_UNSUPPORTED_PROTOCOL);
  // Runs on the same engine after the refusal, so it also shows that no_downgrade holds for its
  // own request only.
  EXPECT_EQ(perform(engine, get(server.url() + "/to-http")).code, CURLE_COULDNT_CONNECT);
}

}  // namespace
}  // namespace velmarra
