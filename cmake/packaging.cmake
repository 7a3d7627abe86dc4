# Installing the program (`cmake --install`), and the Debian package that
# CPack makes from the same install rules (`cpack` in the build folder).
include(GNUInstallDirs)

# Folders made by the install get the same mode whatever the umask.
if(NOT DEFINED CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS)
  set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
install(TARGETS velmarra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(WIN32)
  return()
endif()

# bash completion, where bash-completion looks for it on demand.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/completion/velmarra.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME velmarra)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Chinese user guide (docs/guide.zh.md) and the manual pages, made from
# their Markdown with lowdown: the guide as plain text (guide.zh.txt, which
# the Windows zip also carries), velmarra(1) in English and in Chinese (the
# Chinese page is docs/velmarra.1.zh.md followed by the guide), gzipped.
# VELMARRA_DOCS: ON needs lowdown, OFF leaves them out, AUTO makes them when
# lowdown is there.
set(VELMARRA_DOCS AUTO CACHE STRING "make the guide and manual pages (ON, OFF or AUTO)")
find_program(VELMARRA_LOWDOWN lowdown)
if(VELMARRA_DOCS AND NOT VELMARRA_LOWDOWN AND NOT VELMARRA_DOCS STREQUAL "AUTO")
  message(FATAL_ERROR "VELMARRA_DOCS is ${VELMARRA_DOCS} but lowdown is not installed")
endif()
if(VELMARRA_DOCS AND VELMARRA_LOWDOWN)
  set(docs ${PROJECT_BINARY_DIR}/docs)
  set(docs_source ${PROJECT_SOURCE_DIR}/docs)
  # The guide names the build's site where it gives an example.
  set(SITE ${VELMARRA_BASE_URL})
  configure_file(${docs_source}/guide.zh.md ${docs}/guide.zh.md @ONLY)
  file(READ ${docs}/guide.zh.md guide)
  file(READ ${docs_source}/velmarra.1.zh.md manual_head)
  # The manual page has its own name and synopsis in place of the guide's title.
  string(FIND "${guide}" "\n" title_end)
  math(EXPR title_end "${title_end} + 1")
  string(SUBSTRING "${guide}" ${title_end} -1 guide)
  file(CONFIGURE OUTPUT ${docs}/velmarra.1.zh.md CONTENT "${manual_head}\n${guide}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${docs_source}/velmarra.1.zh.md)

  # The date of the pages: SOURCE_DATE_EPOCH's, when given.
  string(TIMESTAMP manual_date "%Y-%m-%d" UTC)
  set(lowdown_man ${VELMARRA_LOWDOWN} -s -tman --out-no-smarty -M title=velmarra -M section=1
      -M "date=${manual_date}" -M "source=Velmarra ${PROJECT_VERSION}")
  add_custom_command(
    OUTPUT ${docs}/man1/velmarra.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${docs}/man1
    COMMAND ${lowdown_man} -o ${docs}/man1/velmarra.1 ${docs_source}/velmarra.1.md
    COMMAND gzip -9nf ${docs}/man1/velmarra.1
    DEPENDS ${docs_source}/velmarra.1.md VERBATIM)
  add_custom_command(
    OUTPUT ${docs}/zh_CN/man1/velmarra.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${docs}/zh_CN/man1
    COMMAND ${lowdown_man} -o ${docs}/zh_CN/man1/velmarra.1 ${docs}/velmarra.1.zh.md
    # Chinese lines have no blanks to widen: set ragged right, not justified.
    COMMAND sed -i "/^\\.TH /a .ad l" ${docs}/zh_CN/man1/velmarra.1
    COMMAND gzip -9nf ${docs}/zh_CN/man1/velmarra.1
    DEPENDS ${docs}/velmarra.1.zh.md VERBATIM)
  # Plain text with the lines as the source breaks them (lowdown would
  # otherwise refill them to a width of its own reckoning), then without
  # trailing blanks and sub-headings' "## ".
  add_custom_command(
    OUTPUT ${docs}/guide.zh.txt
    COMMAND ${VELMARRA_LOWDOWN} -tterm --term-no-ansi --out-no-smarty --term-columns=1000
            --term-width=1000 -o ${docs}/guide.zh.term ${docs}/guide.zh.md
    COMMAND ${CMAKE_COMMAND} -DIN=${docs}/guide.zh.term -DOUT=${docs}/guide.zh.txt
            -P ${PROJECT_SOURCE_DIR}/cmake/plain_text.cmake
    DEPENDS ${docs}/guide.zh.md ${PROJECT_SOURCE_DIR}/cmake/plain_text.cmake VERBATIM)
  add_custom_target(velmarra_docs ALL DEPENDS
    ${docs}/guide.zh.txt ${docs}/man1/velmarra.1.gz ${docs}/zh_CN/man1/velmarra.1.gz)
  # The test run reads them as a reader would: the manual pages through man,
  # the guide's text as it is (scripts/check-docs).
  find_program(VELMARRA_MAN man)
  find_package(Python3 COMPONENTS Interpreter)
  if(VELMARRA_BUILD_TESTS AND VELMARRA_MAN AND Python3_Interpreter_FOUND)
    add_test(NAME Docs.Rendering COMMAND Python3::Interpreter
             ${PROJECT_SOURCE_DIR}/scripts/check-docs ${docs} ${docs_source})
  endif()
  install(FILES ${docs}/guide.zh.txt DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${docs}/man1/velmarra.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${docs}/zh_CN/man1/velmarra.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/zh_CN/man1)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmarra)
set(CPACK_PACKAGE_VENDOR Velmarra)
# The maintainer: an address that Debian's checks accept as one, under the
# reserved top-level domain .invalid until the project has its own.
set(CPACK_PACKAGE_CONTACT "Velmarra developers <developers@velmarra.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console browser for a novel-download website")
set(CPACK_PACKAGE_DESCRIPTION
    "Velmarra browses a novel-download website from a terminal, with its screens in\n"
    "Chinese: the categories of its home page, the latest list, sort lists page by\n"
    "page, the four rankings, search by title, a book's details and its download\n"
    "links, which the desktop's opener opens or which are saved into a folder.")
list(JOIN CPACK_PACKAGE_DESCRIPTION "" CPACK_PACKAGE_DESCRIPTION)
# velmarra_1.1_amd64.deb: name, version and the machine's Debian architecture.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The run-time libraries the program links, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Download links go to the desktop's opener.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS xdg-utils)
set(CPACK_STRIP_FILES ON)

# Debian's changelog of the package, one entry for this version, dated from
# SOURCE_DATE_EPOCH when given; gzipped as Debian wants it.
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in
               ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.gz
  COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/debian/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog VERBATIM)
add_custom_target(velmarra_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
include(CPack)
