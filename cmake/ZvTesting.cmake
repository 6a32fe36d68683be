# zv_add_test(<name> SOURCES ... LIBS ... LABELS unit|widget|synapse|keyring [...] [EACH_CASE] [TIMEOUT seconds]
#             [INTO <test executable> [OWN_BATCH]])
# One GoogleTest executable per area. Every test runs with the offscreen Qt platform and with QStandardPaths test
# mode folders under the build tree. Tests labelled "synapse" need the local homeserver fixture; tests labelled
# "keyring" need the unlocked keyring fixture; tests labelled "coturn" (with "synapse") need the TURN relay; tests
# labelled "llm" need the local model server.
#
# An executable of unit and widget tests only is one CTest test that runs all its cases in one process: each
# process starts Qt on the offscreen platform, and seven thousand of them, one per case, cost the CI machine
# more than the cases themselves. Executables of other labels (a shared server or daemon, the keyring, sound) and
# those marked EACH_CASE (a case that needs a process of its own) are registered case by case, each case a
# process and a CTest test of its own; ZV_TEST_EACH_CASE=ON registers every executable so, to run or rerun one
# case through CTest. TIMEOUT is a case's limit (120 s unless given); a whole executable gets ten times it.
#
# INTO puts the sources into an executable declared before in the same folder, of cases registered one by one with
# the same labels, limit and fixtures, instead of an executable of their own: the cases keep their names and
# properties, and the build saves the executable's link and the compilation of its own batch of the heavy test
# headers. <name> then only names the group of sources. OWN_BATCH keeps the group's sources in a batch of their own.
# A group whose sources register a global test environment (a private bus, a replaced daemon) keeps an executable of
# its own: the environment would set up every case of the shared executable.
set(ZV_TEST_STATE ${CMAKE_BINARY_DIR}/test-state)
string(SHA1 zv_build_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${zv_build_hash}" 0 8 zv_build_hash)
# The test homeserver keeps its state outside the source tree, one folder per build tree.
set(ZV_TEST_HOMESERVER_DIR "/tmp/zentrivo-test-homeserver-${zv_build_hash}" CACHE PATH "State folder of the test homeserver")
# Its port too: two build trees whose tests run at once (two clones, a clone and its CI run) each start a server of
# their own, and the second could not bind a port the first holds.
math(EXPR zv_test_port "18700 + 0x${zv_build_hash} % 300")
set(ZV_TEST_HOMESERVER_PORT ${zv_test_port} CACHE STRING "Port of the test homeserver")

# Where tests find the shared fixtures' state; test_main puts these into the environment of every test.
set(ZV_TEST_DEFINITIONS
  ZV_TEST_STATE="${ZV_TEST_STATE}"
  ZV_TEST_HOMESERVER_DIR="${ZV_TEST_HOMESERVER_DIR}"
  ZV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  ZV_BUILD_DIR="${CMAKE_BINARY_DIR}"
  ZV_PLUGIN_DIR="${CMAKE_BINARY_DIR}/bin")

# Qt's test library hands every target that links it the target's source and build folders as definitions (for
# QFINDTESTDATA, which no test uses): absolute paths on the command line would keep a clone at another path from
# the compilation cache. The tests' own folders come through tests/support/build_paths.h for the same reason.
get_target_property(zv_qt_test_definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
list(FILTER zv_qt_test_definitions EXCLUDE REGEX "^QT_TESTCASE_(BUILD|SOURCE)DIR=")
set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${zv_qt_test_definitions}")

# The test executables' precompiled header: the application's headers with widgets, GoogleTest, and what most test
# files include besides (Qt's test library alone took about a second to parse in each test batch).
if(ZV_PCH)
  zv_pch_layer(zv_pch_tests
    HEADERS ${ZV_PCH_UI_HEADERS} <gtest/gtest.h>
      <QtCore/QCoreApplication> <QtCore/QDir> <QtCore/QFile> <QtCore/QTemporaryDir> <QtWidgets/QApplication>
      <QCoro/QCoroTimer> <QtTest/QTest> <QtTest/QSignalSpy> <QtGui/QImage> <QtWidgets/QAbstractButton>
      <QtWidgets/QLineEdit>
    LIBS Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Test QCoro6::Core nlohmann_json::nlohmann_json GTest::gtest)
endif()

option(ZV_TEST_EACH_CASE "Register every test case as a CTest test of its own, unit and widget tests too" OFF)

# Every unit test executable runs a second time with the clock 400 days ahead (libfaketime; label "faketime"), the
# monotonic clock left alone: a test that fixes a date but lets something it builds read the real clock passes on
# the day it was written and fails once the calendar has moved on, and here it fails at once.
find_file(ZV_FAKETIME_LIBRARY libfaketimeMT.so.1 PATHS /usr/lib/x86_64-linux-gnu/faketime /usr/lib/faketime
  DOC "libfaketime, for the unit tests' run with the clock ahead")

function(zv_add_test name)
  cmake_parse_arguments(ARG "EACH_CASE;OWN_BATCH" "TIMEOUT;INTO;RESOURCE_LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  if(ARG_INTO)
    if(ARG_RESOURCE_LOCK)
      message(FATAL_ERROR "zv_add_test(${name}): a group joining ${ARG_INTO} takes its sibling's locks, not its own")
    endif()
    zv_add_test_into(${name} ${ARG_INTO} "${ARG_SOURCES}" "${ARG_LIBS}" "${ARG_LABELS}" ${ARG_TIMEOUT}
      "${ARG_EACH_CASE}" "${ARG_OWN_BATCH}")
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES ZV_TEST_KIND "${ARG_LABELS}|${ARG_TIMEOUT}|${ARG_EACH_CASE}")
  target_link_libraries(${name} PRIVATE zv_test_support ${ARG_LIBS} GTest::gmock GTest::gtest)
  zv_warnings(${name})
  zv_pch(${name} tests)
  zv_automoc_when_needed(${name})
  set(whole ON)
  if(ZV_TEST_EACH_CASE OR ARG_EACH_CASE)
    set(whole OFF)
  endif()
  foreach(label ${ARG_LABELS})
    if(NOT label MATCHES "^(unit|widget)$")
      set(whole OFF)
    endif()
  endforeach()
  set_target_properties(${name} PROPERTIES ZV_TEST_WHOLE ${whole})
  if(whole)
    math(EXPR whole_timeout "${ARG_TIMEOUT} * 10")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${whole_timeout})
    if(ARG_LABELS)
      set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    if(ZV_FAKETIME_LIBRARY AND "unit" IN_LIST ARG_LABELS)
      add_test(NAME ${name}.clock_ahead COMMAND ${name})
      # Only the clock moves: file times stay real (NO_FAKE_STAT). libfaketime's stat() wrapper takes a lock of its
      # own, which deadlocked against GStreamer's when a media thread loaded a decoder plugin.
      set_tests_properties(${name}.clock_ahead PROPERTIES TIMEOUT ${whole_timeout} LABELS faketime
        ENVIRONMENT "LD_PRELOAD=${ZV_FAKETIME_LIBRARY};FAKETIME=+400d;FAKETIME_DONT_FAKE_MONOTONIC=1;NO_FAKE_STAT=1")
    endif()
    return()
  endif()
  set(fixtures "")
  if("synapse" IN_LIST ARG_LABELS)
    list(APPEND fixtures homeserver)
  endif()
  if("keyring" IN_LIST ARG_LABELS)
    list(APPEND fixtures keyring)
  endif()
  if("coturn" IN_LIST ARG_LABELS)
    list(APPEND fixtures coturn)
  endif()
  if("llm" IN_LIST ARG_LABELS)
    list(APPEND fixtures llm)
  endif()
  set(environment "")
  if("pulseaudio" IN_LIST ARG_LABELS)
    list(APPEND fixtures pulseaudio)
    set(environment "PULSE_SERVER=unix:${ZV_TEST_STATE}/pulseaudio/native")
  endif()
  # gtest_discover_tests flattens list values of PROPERTIES (a second label would be read as a property name):
  # single values go in there, lists are set on the discovered tests afterwards by an include file.
  list(LENGTH ARG_LABELS label_count)
  list(LENGTH fixtures fixture_count)
  set(properties TIMEOUT ${ARG_TIMEOUT})
  if(label_count EQUAL 1)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  if(fixture_count EQUAL 1 AND label_count EQUAL 1)
    list(APPEND properties FIXTURES_REQUIRED "${fixtures}")
  endif()
  if(environment)
    list(APPEND properties ENVIRONMENT "${environment}")
  endif()
  if(ARG_RESOURCE_LOCK)
    list(APPEND properties RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  if(label_count GREATER 1 OR fixture_count GREATER 1)
    set(target ${name})
    set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${name}[1]_tests.cmake")
    set(labels "${ARG_LABELS}")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/zv_discovered_test_properties.cmake.in
      ${CMAKE_CURRENT_BINARY_DIR}/${name}_list_properties.cmake @ONLY)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}_list_properties.cmake)
  endif()
endfunction()

# zv_add_test's INTO: the group's sources and libraries go into <target>, which must register its cases one by one
# with the same labels, limit and EACH_CASE (a whole executable is one CTest test named after it, so a group in it
# would lose its test). The fixtures zv_require_keyring gives are checked once the folder is done.
function(zv_add_test_into group target sources libs labels timeout each_case own_batch)
  if(NOT TARGET ${target})
    message(FATAL_ERROR "zv_add_test(${group} INTO ${target}): ${target} is not declared before")
  endif()
  get_target_property(kind ${target} ZV_TEST_KIND)
  if(NOT kind STREQUAL "${labels}|${timeout}|${each_case}")
    message(FATAL_ERROR "zv_add_test(${group} INTO ${target}): the labels, limit or EACH_CASE differ (${kind})")
  endif()
  get_target_property(whole ${target} ZV_TEST_WHOLE)
  if(whole)
    message(FATAL_ERROR "zv_add_test(${group} INTO ${target}): ${target} runs as one test named after it")
  endif()
  # OWN_BATCH: the group's sources compile in a batch of their own (helpers of the same name in two files' anonymous
  # namespaces would clash in one batch). The target's batches are then one per group.
  get_target_property(mode ${target} UNITY_BUILD_MODE)
  if(own_batch AND NOT mode STREQUAL "GROUP")
    get_target_property(own_sources ${target} SOURCES)
    set_source_files_properties(${own_sources} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${target})
    set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
    set(mode GROUP)
  endif()
  if(mode STREQUAL "GROUP")
    set(batch ${target})
    if(own_batch)
      set(batch ${group})
    endif()
    set_source_files_properties(${sources} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${batch})
  endif()
  target_sources(${target} PRIVATE ${sources})
  target_link_libraries(${target} PRIVATE ${libs})
  # The moc step was left out when none of the first sources needed it.
  get_target_property(automoc ${target} AUTOMOC)
  if(NOT automoc)
    zv_automoc_when_needed(${target} ${sources})
  endif()
  set_property(GLOBAL PROPERTY ZV_TEST_GROUP_${group} ${target})
  get_target_property(groups ${target} ZV_TEST_GROUPS)
  if(NOT groups)
    # A deferred call reads its arguments when it runs: the name goes in now.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL zv_check_test_groups [[${target}]])")
    set(groups "")
  endif()
  list(APPEND groups ${group})
  set_target_properties(${target} PROPERTIES ZV_TEST_GROUPS "${groups}")
endfunction()

# Fails the configuration when a group merged into <target> needs other fixtures than the target's own.
function(zv_check_test_groups target)
  get_target_property(own ${target} ZV_TEST_FIXTURE_SET)
  get_target_property(groups ${target} ZV_TEST_GROUPS)
  foreach(group ${groups})
    get_property(theirs GLOBAL PROPERTY ZV_TEST_GROUP_FIXTURE_SET_${group})
    if(NOT "${own}" STREQUAL "${theirs}" AND NOT (NOT own AND NOT theirs))
      message(FATAL_ERROR "zv_add_test(${group} INTO ${target}): the group's keyring fixtures differ from ${target}'s")
    endif()
  endforeach()
endfunction()

# A synapse test target whose tests also keep their secrets in the keyring: once its tests are discovered, each
# gets both shared fixtures and both labels.
# With PULSEAUDIO its tests also get the PulseAudio fixture, its label and its server.
function(zv_require_keyring target)
  cmake_parse_arguments(ARG "PULSEAUDIO" "" "" ${ARGN})
  set(fixture_set keyring)
  if(ARG_PULSEAUDIO)
    set(fixture_set keyring+pulseaudio)
  endif()
  # A group merged into another executable: that executable's fixtures serve it, checked to be the same.
  get_property(into GLOBAL PROPERTY ZV_TEST_GROUP_${target})
  if(into)
    set_property(GLOBAL PROPERTY ZV_TEST_GROUP_FIXTURE_SET_${target} ${fixture_set})
    return()
  endif()
  set_target_properties(${target} PROPERTIES ZV_TEST_FIXTURE_SET ${fixture_set})
  set(extra_labels "")
  set(extra_fixtures "")
  set(extra_environment "")
  if(ARG_PULSEAUDIO)
    set(extra_labels ";pulseaudio")
    set(extra_fixtures ";pulseaudio")
    set(extra_environment "PULSE_SERVER=unix:${ZV_TEST_STATE}/pulseaudio/native")
  endif()
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}[1]_tests.cmake")
  configure_file(${PROJECT_SOURCE_DIR}/tests/core/matrix/session/synapse_keyring_fixtures.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/${target}_keyring_fixtures.cmake @ONLY)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${target}_keyring_fixtures.cmake)
endfunction()
