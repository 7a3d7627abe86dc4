# The Windows test executable: the tests that run on their own, without the
# HTTPS test server and terminal helpers of src/testing/ (those need OpenSSL,
# cpp-httplib and a POSIX pty), and those of the transfer engine over
# Schannel, against sites that scripts/windows_road.py serves beside Wine. A
# new test file that runs on Windows is added to its list in
# cmake/test_sources.cmake.
find_package(GTest REQUIRED)

list(TRANSFORM velmarra_windows_test_sources PREPEND ${PROJECT_SOURCE_DIR}/src/
     OUTPUT_VARIABLE velmarra_test_files)
add_executable(velmarra_tests ${velmarra_test_files})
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
  list(TRANSFORM velmarra_url_spy_sources PREPEND ${PROJECT_SOURCE_DIR}/src/
       OUTPUT_VARIABLE velmarra_url_spy_files)
  add_executable(velmarra_url_spy ${velmarra_url_spy_files})
endif()
