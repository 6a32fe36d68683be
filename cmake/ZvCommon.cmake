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

# Precompiled headers: the std, Qt, JSON and coroutine headers that most translation units include, compiled once
# per layer and reused by every target of the layer. The platform and core layer's header holds no widget
# header, so that a missing include of a widget class there still fails to compile. ZV_PCH=OFF turns them off.
option(ZV_PCH "Precompile the common headers of each layer" ON)
set(ZV_PCH_CORE_HEADERS
  <algorithm> <chrono> <exception> <functional> <map> <memory> <optional> <stdexcept> <string> <string_view>
  <utility> <vector>
  <QtCore/QByteArray> <QtCore/QDateTime> <QtCore/QDebug> <QtCore/QHash> <QtCore/QList> <QtCore/QObject>
  <QtCore/QPointer> <QtCore/QRegularExpression> <QtCore/QSet> <QtCore/QString> <QtCore/QStringList>
  <QtCore/QTimer> <QtCore/QUrl> <QtCore/QVariant>
  <nlohmann/json.hpp> <QCoro/QCoroTask>)
set(ZV_PCH_UI_HEADERS ${ZV_PCH_CORE_HEADERS}
  <QtGui/QColor> <QtGui/QPainter> <QtGui/QPainterPath>
  <QtWidgets/QHBoxLayout> <QtWidgets/QLabel> <QtWidgets/QPushButton> <QtWidgets/QVBoxLayout> <QtWidgets/QWidget>)

# zv_pch_layer(<name> HEADERS ... LIBS ...): a small library that only compiles the precompiled header of a layer.
function(zv_pch_layer name)
  cmake_parse_arguments(ARG "" "" "HEADERS;LIBS" ${ARGN})
  set(stub ${CMAKE_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${stub} CONTENT "// Builds the precompiled header that the targets of one layer share.\n")
  add_library(${name} STATIC ${stub})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF UNITY_BUILD OFF)
  zv_warnings(${name})
endfunction()

if(ZV_PCH)
  zv_pch_layer(zv_pch_core HEADERS ${ZV_PCH_CORE_HEADERS} LIBS Qt6::Core QCoro6::Core nlohmann_json::nlohmann_json)
  zv_pch_layer(zv_pch_ui HEADERS ${ZV_PCH_UI_HEADERS}
    LIBS Qt6::Core Qt6::Gui Qt6::Widgets QCoro6::Core nlohmann_json::nlohmann_json)
endif()

# zv_pch(<target> core|ui|<pch target>): the target reuses the precompiled header of its layer.
function(zv_pch target layer)
  if(NOT ZV_PCH)
    return()
  endif()
  if(TARGET zv_pch_${layer})
    target_precompile_headers(${target} REUSE_FROM zv_pch_${layer})
  else()
    target_precompile_headers(${target} REUSE_FROM ${layer})
  endif()
endfunction()

# Turns AUTOMOC off for a target none of whose sources (nor the headers beside them) declares a Qt meta-object:
# moc would find nothing, yet its step would still wait for every library the target links and compile an empty
# file. zv_automoc_when_needed(<target> [SOURCES...]): given sources, turns it on when one of them needs it.
function(zv_automoc_when_needed target)
  set(sources ${ARGN})
  if(NOT sources)
    get_target_property(sources ${target} SOURCES)
  endif()
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source ${sources})
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${source_dir})
    get_filename_component(stem ${source} NAME_WLE)
    get_filename_component(dir ${source} DIRECTORY)
    foreach(candidate ${source} ${dir}/${stem}.h)
      if(EXISTS ${candidate})
        file(STRINGS ${candidate} declarations REGEX "Q_(OBJECT|GADGET|NAMESPACE)")
        if(declarations)
          set_target_properties(${target} PROPERTIES AUTOMOC ON)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  if(NOT ARGN)
    set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  endif()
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
  zv_automoc_when_needed(${target})
  # Platform and core areas use the layer header without widgets; shared widgets, features and the app use the
  # one with them.
  file(RELATIVE_PATH area_path ${ZV_SOURCE_ROOT} ${CMAKE_CURRENT_SOURCE_DIR})
  if(area_path MATCHES "^(platform|core)(/|$)")
    zv_pch(${target} core)
  else()
    zv_pch(${target} ui)
  endif()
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

# With unity builds, the moc output of a target is compiled inside the target's last batch instead of in a
# translation unit of its own: that unit parsed again the project headers the batch had just parsed, which cost
# the build about a tenth of its compile time. CMake always compiles the file AUTOMOC gathers the moc output in
# (mocs_compilation.cpp) on its own; here it becomes a header-only source that a small source of the target
# includes, and that source goes into the batch. Called once every target is declared, for each target with
# AUTOMOC in a unity build.
function(zv_moc_in_unity_batches)
  if(NOT ZV_UNITY_BUILD)
    return()
  endif()
  set(folders ${PROJECT_SOURCE_DIR})
  while(folders)
    list(POP_FRONT folders folder)
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${subfolders})
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      get_target_property(automoc ${target} AUTOMOC)
      get_target_property(unity ${target} UNITY_BUILD)
      if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE|OBJECT_LIBRARY)$"
         OR NOT automoc OR NOT unity)
        continue()
      endif()
      get_target_property(binary_dir ${target} BINARY_DIR)
      set(mocs ${binary_dir}/${target}_autogen/mocs_compilation.cpp)
      set(in_batch ${binary_dir}/${target}_mocs_in_batch.cpp)
      file(CONFIGURE OUTPUT ${in_batch} CONTENT "// The target's moc output, compiled in its unity batch.\n#include \"${target}_autogen/mocs_compilation.cpp\"\n")
      set_source_files_properties(${mocs} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
      set_source_files_properties(${in_batch} TARGET_DIRECTORY ${target} PROPERTIES SKIP_AUTOGEN ON)
      # A target batched by groups compiles a source of no group on its own.
      get_target_property(mode ${target} UNITY_BUILD_MODE)
      if(mode STREQUAL "GROUP")
        set_source_files_properties(${in_batch} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${target})
      endif()
      target_sources(${target} PRIVATE ${in_batch})
    endforeach()
  endwhile()
endfunction()
