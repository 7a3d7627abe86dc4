# The unit and end-to-end tests: one GoogleTest executable of the *_test.cc
# files beside the code they test, listed in cmake/test_sources.cmake.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/tests_windows.cmake)
  return()
endif()
find_package(GTest REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

list(TRANSFORM velmarra_test_sources PREPEND ${PROJECT_SOURCE_DIR}/src/
     OUTPUT_VARIABLE velmarra_test_files)

# A build of the program with the build settings of a test: it talks to the
# server that the test starts on a fixed loopback port, trusting the CA it
# writes.
set(velmarra_e2e_ca ${PROJECT_BINARY_DIR}/e2e/ca.pem)
velmarra_program(velmarra_e2e "https://127.0.0.1:${VELMARRA_E2E_PORT}" "${velmarra_e2e_ca}")

add_executable(velmarra_tests ${velmarra_test_files})
target_link_libraries(velmarra_tests PRIVATE velmarra_lib velmarra_page_builders GTest::gtest
  GTest::gtest_main PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto Threads::Threads ZLIB::ZLIB util
  velmarra::libxml2 velmarra::utf8proc velmarra::curl velmarra::json velmarra::libzip)
target_compile_definitions(velmarra_tests PRIVATE
  VELMARRA_E2E_BINARY="$<TARGET_FILE:velmarra_e2e>"
  VELMARRA_BINARY="$<TARGET_FILE:velmarra>"
  VELMARRA_E2E_PORT=${VELMARRA_E2E_PORT}
  VELMARRA_E2E_CA="${velmarra_e2e_ca}"
  VELMARRA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(velmarra_tests velmarra_e2e velmarra)
# Most of a test file's compile time went to the headers that nearly every
# test reads, to optimising the test bodies themselves and to their debug
# information: those headers are parsed once, and the tests' own code is
# optimised lightly and carries line tables only (enough for a backtrace and
# a breakpoint on a line). The code under test keeps the flags of the build
# type.
target_precompile_headers(velmarra_tests PRIVATE <gtest/gtest.h> <httplib.h> <nlohmann/json.hpp>)
target_compile_options(velmarra_tests PRIVATE -O1 -g1)
# GCC 12, under the sanitizers, finds std::function members "maybe
# uninitialized" inside libstdc++'s <regex> (a false alarm), where the one
# test that matches regular expressions instantiates it. A diagnostic pragma
# around the header would be lost: the header comes in through the
# precompiled one above, and GCC 12 drops the pragmas of a precompiled
# header. So that file alone is built without the warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(${PROJECT_SOURCE_DIR}/src/site/http2_test.cc PROPERTIES
    COMPILE_OPTIONS -Wno-maybe-uninitialized)
endif()
# The end-to-end roads run the sample site in-process.
target_link_libraries(velmarra_tests PRIVATE velmarra_sample_site)

include(GoogleTest)
# Every test binds loopback ports of its own and runs the program with
# --site and --ca-bundle, so tests run in parallel (ctest -j). The one test of
# the build defaults talks to velmarra_e2e, whose site port is fixed in it.
gtest_discover_tests(velmarra_tests DISCOVERY_TIMEOUT 60 TEST_FILTER "-BuildDefaults.*"
  PROPERTIES TIMEOUT 300)
gtest_discover_tests(velmarra_tests DISCOVERY_TIMEOUT 60 TEST_FILTER "BuildDefaults.*"
  PROPERTIES TIMEOUT 300 RESOURCE_LOCK velmarra_e2e_port)

# The site of the Windows road test (scripts/test-windows), run natively
# beside Wine: the tests' page builders behind a small HTTPS server.
list(TRANSFORM velmarra_road_site_sources PREPEND ${PROJECT_SOURCE_DIR}/src/
     OUTPUT_VARIABLE velmarra_road_site_files)
add_executable(velmarra_road_site ${velmarra_road_site_files})
target_link_libraries(velmarra_road_site PRIVATE velmarra_page_builders velmarra_base PkgConfig::HTTPLIB
  OpenSSL::SSL OpenSSL::Crypto Threads::Threads ZLIB::ZLIB)
