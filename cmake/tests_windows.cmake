# The Windows test executable: the tests that run on their own, without the
# HTTPS test server and terminal helpers of src/testing/ (those need OpenSSL,
# cpp-httplib and a POSIX pty), and those of the transfer engine over
# Schannel, against sites that scripts/windows_road.py serves beside Wine. A
# new test file that runs on Windows is added here by name.
find_package(GTest REQUIRED)

set(velmarra_test_sources
  ${PROJECT_SOURCE_DIR}/src/books/chapters_test.cc
  ${PROJECT_SOURCE_DIR}/src/books/encoding_test.cc
  ${PROJECT_SOURCE_DIR}/src/books/epub_test.cc
  ${PROJECT_SOURCE_DIR}/src/testing/books.cc
  ${PROJECT_SOURCE_DIR}/src/base/number_test.cc
  ${PROJECT_SOURCE_DIR}/src/base/percent_test.cc
  ${PROJECT_SOURCE_DIR}/src/base/safe_text_test.cc
  ${PROJECT_SOURCE_DIR}/src/base/system_message_test.cc
  ${PROJECT_SOURCE_DIR}/src/base/text_test.cc
  ${PROJECT_SOURCE_DIR}/src/base/utf8_test.cc
  ${PROJECT_SOURCE_DIR}/src/console/progress_test.cc
  ${PROJECT_SOURCE_DIR}/src/console/terminal_test.cc
  ${PROJECT_SOURCE_DIR}/src/pages/pages_test.cc
  ${PROJECT_SOURCE_DIR}/src/site/document_test.cc
  ${PROJECT_SOURCE_DIR}/src/site/engine_schannel_test.cc
  ${PROJECT_SOURCE_DIR}/src/saving/file_name_test.cc
  ${PROJECT_SOURCE_DIR}/src/site/simple_path_test.cc)

add_executable(velmarra_tests ${velmarra_test_sources})
target_link_libraries(velmarra_tests PRIVATE velmarra_lib velmarra_page_builders GTest::gtest GTest::gtest_main
  velmarra::libxml2 velmarra::utf8proc velmarra::libzip)
# One test entry for the whole executable: under Wine each start of a
# Windows program costs about a second.
add_test(NAME velmarra_tests COMMAND velmarra_tests)
set_tests_properties(velmarra_tests PROPERTIES TIMEOUT 600)

# A build of the program for the road test that scripts/test-windows runs
# under Wine against a loopback HTTPS server. Schannel matches a certificate
# by DNS name only, hence "localhost"; the CA file is written by that script.
if(CMAKE_CROSSCOMPILING AND CMAKE_HOST_UNIX)
  # Derived from the build folder, as the end-to-end port is, so that the
  # roads of two build trees do not meet on one port.
  math(EXPR velmarra_road_port "${velmarra_default_port} + 1" OUTPUT_FORMAT DECIMAL)
  set(VELMARRA_ROAD_PORT "${velmarra_road_port}" CACHE STRING "Loopback port of the Windows road test")
  set(velmarra_road_ca ${PROJECT_BINARY_DIR}/road/ca.pem)
  velmarra_program(velmarra_road "https://localhost:${VELMARRA_ROAD_PORT}" "Z:${velmarra_road_ca}")
  # Registered as the https handler in one check, to see the link exactly as
  # the shell hands it on.
  enable_language(C)
  add_executable(velmarra_url_spy ${PROJECT_SOURCE_DIR}/src/testing/url_handler_spy.c)
endif()
