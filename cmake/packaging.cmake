# Installing the program (`cmake --install`), and the Debian package that
# CPack makes from the same install rules (`cpack` in the build folder).
include(GNUInstallDirs)

# Folders made by the install get the same mode whatever the umask.
if(NOT DEFINED CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS)
  set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()
install(TARGETS velmarra RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(WIN32)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmarra)
set(CPACK_PACKAGE_VENDOR Velmarra)
set(CPACK_PACKAGE_CONTACT "Velmarra developers <velmarra@localhost>")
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
include(CPack)
