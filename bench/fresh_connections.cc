// Linked into velmarra_fresh_connections with --wrap=curl_multi_add_handle:
// every transfer of the program starts from nothing, as in a program that
// keeps no handle between fetches: a new connection, closed afterwards, a
// new name look-up, a full TLS handshake and the trust store loaded again.
#include <curl/curl.h>

// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" CURLMcode __real_curl_multi_add_handle(CURLM* multi, CURL* h);

// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" CURLMcode __wrap_curl_multi_add_handle(CURLM* multi, CURL* h) {
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L);
  return __real_curl_multi_add_handle(multi, h);
}
