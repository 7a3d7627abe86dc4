# Finds the libraries the program links and exposes each as velmarra::NAME.
find_package(PkgConfig QUIET)

find_package(CURL REQUIRED)
add_library(velmarra::curl INTERFACE IMPORTED)
target_link_libraries(velmarra::curl INTERFACE CURL::libcurl)

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows.cmake)
  # The static Windows builds install CMake packages that carry LIBXML_STATIC
  # and their system libraries; the find module knows neither.
  find_package(LibXml2 CONFIG QUIET)
endif()
if(NOT TARGET LibXml2::LibXml2)
  find_package(LibXml2 REQUIRED)
endif()
add_library(velmarra::libxml2 INTERFACE IMPORTED)
target_link_libraries(velmarra::libxml2 INTERFACE LibXml2::LibXml2)

find_package(utf8proc CONFIG QUIET)
add_library(velmarra::utf8proc INTERFACE IMPORTED)
if(TARGET utf8proc::utf8proc)
  target_link_libraries(velmarra::utf8proc INTERFACE utf8proc::utf8proc)
elseif(TARGET utf8proc)
  target_link_libraries(velmarra::utf8proc INTERFACE utf8proc)
else()
  pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
  target_link_libraries(velmarra::utf8proc INTERFACE PkgConfig::UTF8PROC)
  # Its .pc file does not say that a static build needs UTF8PROC_STATIC.
  if(WIN32 AND UTF8PROC_LINK_LIBRARIES MATCHES "\\.a$")
    target_compile_definitions(velmarra::utf8proc INTERFACE UTF8PROC_STATIC)
  endif()
endif()

# CLI11 is header-only. A cross build without it in its prefix takes the build
# machine's package headers, copied on their own so that no other header of
# the build machine comes along.
find_package(CLI11 CONFIG QUIET)
add_library(velmarra::cli11 INTERFACE IMPORTED)
if(TARGET CLI11::CLI11)
  target_link_libraries(velmarra::cli11 INTERFACE CLI11::CLI11)
elseif(CMAKE_CROSSCOMPILING AND EXISTS /usr/include/CLI/CLI.hpp)
  file(COPY /usr/include/CLI DESTINATION ${PROJECT_BINARY_DIR}/cli11)
  target_include_directories(velmarra::cli11 SYSTEM INTERFACE ${PROJECT_BINARY_DIR}/cli11)
else()
  find_path(CLI11_INCLUDE_DIR CLI/CLI.hpp REQUIRED)
  target_include_directories(velmarra::cli11 SYSTEM INTERFACE ${CLI11_INCLUDE_DIR})
endif()

# nlohmann-json is header-only too, and found the same way.
find_package(nlohmann_json CONFIG QUIET)
add_library(velmarra::json INTERFACE IMPORTED)
if(TARGET nlohmann_json::nlohmann_json)
  target_link_libraries(velmarra::json INTERFACE nlohmann_json::nlohmann_json)
elseif(CMAKE_CROSSCOMPILING AND EXISTS /usr/include/nlohmann/json.hpp)
  file(COPY /usr/include/nlohmann DESTINATION ${PROJECT_BINARY_DIR}/nlohmann-json)
  target_include_directories(velmarra::json SYSTEM INTERFACE ${PROJECT_BINARY_DIR}/nlohmann-json)
else()
  find_path(NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp REQUIRED)
  target_include_directories(velmarra::json SYSTEM INTERFACE ${NLOHMANN_JSON_INCLUDE_DIR})
endif()

# libzip writes the EPUB's zip. Its static Windows build brings a CMake
# package that names what it links (zlib as ZLIB::ZLIB); Debian's names
# programs of another package, so pkg-config finds it there.
add_library(velmarra::libzip INTERFACE IMPORTED)
if(WIN32)
  find_package(ZLIB REQUIRED)
  find_package(libzip CONFIG QUIET)
endif()
if(TARGET libzip::zip)
  target_link_libraries(velmarra::libzip INTERFACE libzip::zip)
else()
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
  target_link_libraries(velmarra::libzip INTERFACE PkgConfig::LIBZIP)
endif()

# PCRE2 (8-bit code units) for the chapter patterns: its CMake package on
# Windows (vcpkg and the static build of scripts/build-windows-deps install
# one), pkg-config elsewhere.
add_library(velmarra::pcre2 INTERFACE IMPORTED)
if(WIN32)
  set(PCRE2_USE_STATIC_LIBS ON)
  find_package(PCRE2 CONFIG QUIET COMPONENTS 8BIT)
endif()
if(TARGET PCRE2::8BIT)
  target_link_libraries(velmarra::pcre2 INTERFACE PCRE2::8BIT)
else()
  pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
  target_link_libraries(velmarra::pcre2 INTERFACE PkgConfig::PCRE2)
  # Its CMake build writes a .pc file without the definition that a static
  # library needs.
  if(WIN32 AND PCRE2_LINK_LIBRARIES MATCHES "\\.a$")
    target_compile_definitions(velmarra::pcre2 INTERFACE PCRE2_STATIC)
  endif()
endif()

# The digests of the books' identifiers: OpenSSL's libcrypto on POSIX (which
# libcurl links already), the system's CNG on Windows.
if(NOT WIN32)
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
endif()
