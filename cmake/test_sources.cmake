# The tests' sources, from src/: those of the test executable of a POSIX
# build (cmake/tests.cmake), those of the smaller one of a Windows build,
# which runs under Wine (cmake/tests_windows.cmake), and those of the
# programs the tests run beside the program.

# The tests that run on every platform, without the HTTPS test server and
# terminal helpers of testing/ (those need OpenSSL, cpp-httplib and a POSIX
# pty): the Windows test executable's, under Wine, and the POSIX one's too.
set(velmarra_portable_test_sources
  base/number_test.cc
  base/percent_test.cc
  base/safe_text_test.cc
  base/system_message_test.cc
  base/text_test.cc
  base/utf8_test.cc
  books/chapters_test.cc
  books/encoding_test.cc
  books/epub_test.cc
  console/progress_test.cc
  console/terminal_test.cc
  pages/pages_test.cc
  saving/file_name_test.cc
  site/document_test.cc
  site/simple_path_test.cc
  testing/books.cc
)

set(velmarra_test_sources
  ${velmarra_portable_test_sources}
  books/epubcheck_test.cc
  check/check_test.cc
  cli/tables_test.cc
  commands/batch_test.cc
  commands/commands_test.cc
  commands/get_test.cc
  commands/text_files_test.cc
  console/input_test.cc
  e2e_test.cc
  main_test.cc
  pages/address_test.cc
  saving/download_test.cc
  saving/response_test.cc
  saving/resume_test.cc
  saving/save_test.cc
  screens/book/book_test.cc
  screens/fetch_faults_test.cc
  screens/fetch_page_test.cc
  screens/hostile_test.cc
  screens/lists/lists_test.cc
  screens/road_test.cc
  screens/soak_test.cc
  screens/start/category_test.cc
  screens/start/start_test.cc
  settings/settings_test.cc
  site/engine_test.cc
  site/fetch_test.cc
  site/http2_test.cc
  site/probe_test.cc
  testing/listen_test.cc
  testing/screen_diff_test.cc
  # The test harness.
  testing/cutter.cc
  testing/folder.cc
  testing/gzip.cc
  testing/nghttpd.cc
  testing/ports.cc
  testing/process.cc
  testing/proxy.cc
  testing/pty.cc
  testing/screen.cc
  testing/screen_diff.cc
  testing/server.cc
  testing/spy_opener.cc
  testing/tls.cc
)

# Those of the transfer engine over Schannel run under Wine alone.
set(velmarra_windows_test_sources
  ${velmarra_portable_test_sources}
  site/engine_schannel_test.cc
)

# The site of the Windows road test, run natively beside Wine.
set(velmarra_road_site_sources testing/road_site.cc testing/gzip.cc)
# The https handler that one check of the Windows road registers.
set(velmarra_url_spy_sources testing/url_handler_spy.c)
