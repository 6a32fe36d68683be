# Warnings, precompiled headers and the helper that declares one static library per area of the code.

set(ZV_SOURCE_ROOT ${PROJECT_SOURCE_DIR}/src)

function(zv_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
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
