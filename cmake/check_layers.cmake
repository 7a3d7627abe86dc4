# Fails when a file of src/ includes a header of a folder that its layer may
# not use, or when a source file of src/ is in no list of the build. Run by
# the build (cmake -P) with VELMARRA_SOURCE_DIR (src/) and
# VELMARRA_LAYER_RULES, a file that lists the layers in velmarra_layers, sets
# velmarra_below_LAYER to the layers below each and velmarra_listed to every
# source file that the lists of the build name, for every platform (paths
# from src/).
#
# A file of a layer may include its own layer and the layers below it; a test
# (*_test.cc) may also include src/testing/. The files right under src/
# (main.cc and its tests) and those of src/testing/ may include anything.
# Only includes of the form "folder/..." whose folder is a layer or testing/
# are looked at.
cmake_minimum_required(VERSION 3.25)
include(${VELMARRA_LAYER_RULES})

set(layers ${velmarra_layers})
set(folders ${layers} testing)

file(GLOB_RECURSE files RELATIVE ${VELMARRA_SOURCE_DIR} ${VELMARRA_SOURCE_DIR}/*.cc
     ${VELMARRA_SOURCE_DIR}/*.h)
list(SORT files)
set(faults)
foreach(file ${files})
  if(NOT file MATCHES "^([^/]+)/")
    continue()
  endif()
  set(layer ${CMAKE_MATCH_1})
  if(NOT layer IN_LIST layers)
    continue()
  endif()
  set(allowed ${layer} ${velmarra_below_${layer}})
  if(file MATCHES "_test\\.cc$")
    list(APPEND allowed testing)
  endif()
  file(STRINGS ${VELMARRA_SOURCE_DIR}/${file} includes
       REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/[^\"]*\"")
  foreach(line ${includes})
    if(NOT line MATCHES "\"(([^\"/]+)/[^\"]*)\"")
      continue()
    endif()
    set(header ${CMAKE_MATCH_1})
    set(folder ${CMAKE_MATCH_2})
    if(folder IN_LIST folders AND NOT folder IN_LIST allowed)
      list(JOIN allowed "/, " allowed_text)
      list(APPEND faults
           "src/${file}: #include \"${header}\" reaches outside its layer: ${layer}/ may include only ${allowed_text}/")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" faults_text)
  message(FATAL_ERROR "Includes across the layers of src/:\n${faults_text}")
endif()

# A source that is built from a list and missing from it would be left out
# without a word: a test that never runs.
file(GLOB_RECURSE sources RELATIVE ${VELMARRA_SOURCE_DIR} ${VELMARRA_SOURCE_DIR}/*.cc
     ${VELMARRA_SOURCE_DIR}/*.c)
list(SORT sources)
set(unlisted)
foreach(file ${sources})
  if(NOT file IN_LIST velmarra_listed)
    list(APPEND unlisted "src/${file}")
  endif()
endforeach()
if(unlisted)
  list(JOIN unlisted "\n" unlisted_text)
  message(FATAL_ERROR "Source files of src/ that no list of the build names (velmarra_layer() "
                      "in CMakeLists.txt, cmake/test_sources.cmake):\n${unlisted_text}")
endif()
