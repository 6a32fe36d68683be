# Warnings, precompiled headers and the helper that declares one static library per area of the code.

set(ZV_SOURCE_ROOT ${PROJECT_SOURCE_DIR}/src)

function(zv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # A unity build includes the sources into batch files, so GCC takes every class of a source that uses the
  # source's anonymous namespace for one defined in a header and warns about it.
  if(ZV_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# Qt and std headers that nearly every translation unit includes; compiled once per library.
set(ZV_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QByteArray> <QtCore/QHash> <QtCore/QList>
  <functional> <memory> <optional> <string> <vector>)

function(zv_pch target)
  target_precompile_headers(${target} PRIVATE ${ZV_PCH_HEADERS})
endfunction()

# zv_add_area(<target> SOURCES ... [LIBS ...])
# A static library for one area (a folder) of the code. Areas are separate libraries so that one area
# builds and tests without the others; zv_platform, zv_core and zv_ui gather them.
function(zv_add_area target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${ZV_SOURCE_ROOT})
  target_link_libraries(${target} PUBLIC ${ARG_LIBS})
  zv_warnings(${target})
  zv_pch(${target})
endfunction()

# Adds every direct subfolder of the current folder that has a CMakeLists.txt, and links each folder's area
# library zv_<prefix>_<folder> into <gather> when a gathering target is given.
macro(zv_add_area_folders)
  cmake_parse_arguments(ZAF "" "GATHER;PREFIX" "" ${ARGN})
  file(GLOB zaf_folders LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(zaf_folder ${zaf_folders})
    if(IS_DIRECTORY ${zaf_folder} AND EXISTS ${zaf_folder}/CMakeLists.txt)
      get_filename_component(zaf_name ${zaf_folder} NAME)
      add_subdirectory(${zaf_folder})
      if(ZAF_GATHER)
        target_link_libraries(${ZAF_GATHER} PUBLIC ${ZAF_PREFIX}_${zaf_name})
      endif()
    endif()
  endforeach()
endmacro()
