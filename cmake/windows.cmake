# Windows settings of the build, for MSVC (with vcpkg) and mingw-w64 alike.

# vcpkg's static triplets are built against the static C runtime; the program
# must use the same one.
if(MSVC AND VCPKG_TARGET_TRIPLET MATCHES "-static$")
  set(CMAKE_MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
endif()

# The manifest and the version resource carry the project's version, as
# "1.1.0.0" and "1,1,0,0".
set(velmarra_version_parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR})
foreach(part PATCH TWEAK)
  if(PROJECT_VERSION_${part} STREQUAL "")
    list(APPEND velmarra_version_parts 0)
  else()
    list(APPEND velmarra_version_parts ${PROJECT_VERSION_${part}})
  endif()
endforeach()
list(JOIN velmarra_version_parts "." VELMARRA_VERSION_DOTS)
list(JOIN velmarra_version_parts "," VELMARRA_VERSION_COMMAS)
set(velmarra_manifest ${PROJECT_BINARY_DIR}/velmarra.manifest)
configure_file(${PROJECT_SOURCE_DIR}/src/velmarra.manifest ${velmarra_manifest} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/src/velmarra_version.rc.in
               ${PROJECT_BINARY_DIR}/velmarra_version.rc @ONLY)

# The program's targets exist only once the top-level list has run to its
# end, so their Windows settings are applied then.
function(velmarra_windows_targets)
  # ShellExecuteW and COM for opening links.
  target_link_libraries(velmarra_console PRIVATE shell32 ole32)
  # The session-end watch of a save is a hidden window.
  target_link_libraries(velmarra_base PRIVATE user32)
  # The system proxy is read from the user's registry.
  target_link_libraries(velmarra_settings PRIVATE advapi32)
  # MSVC embeds the .manifest source itself; mingw needs it as a resource.
  if(MINGW)
    set(rc ${PROJECT_BINARY_DIR}/velmarra_manifest.rc)
    file(CONFIGURE OUTPUT ${rc} CONTENT "1 24 \"${velmarra_manifest}\"\n")
    foreach(target velmarra velmarra_road velmarra_tests)
      if(TARGET ${target})
        target_sources(${target} PRIVATE ${rc})
      endif()
    endforeach()
  endif()
  target_sources(velmarra PRIVATE ${PROJECT_BINARY_DIR}/velmarra_version.rc)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL velmarra_windows_targets)
