# krelo test infrastructure, included from the top-level CMakeLists.txt.
#
# Provides:
#
#   krelo_add_test_server_fixture()
#       Registers the ctest tests `test_server_start` (FIXTURES_SETUP mariadb)
#       and `test_server_stop` (FIXTURES_CLEANUP mariadb) that run
#       scripts/test-server.sh start|stop ${PROJECT_BINARY_DIR}/test-server.
#       Called once, from tests/CMakeLists.txt. Does nothing when
#       KRELO_BUILD_TESTS is OFF; calling it twice is harmless.
#
#   krelo_add_test_cluster_fixture()
#       Registers `test_cluster_start` (FIXTURES_SETUP galera) and
#       `test_cluster_stop` (FIXTURES_CLEANUP galera) that run
#       scripts/test-cluster.sh start|stop ${PROJECT_BINARY_DIR}/test-cluster:
#       a 3-node Galera cluster on 127.0.0.1. Label "cluster". Called once,
#       from tests/CMakeLists.txt; calling it twice is harmless.
#   krelo_add_test_server_fixture(NAME <name> OPTIONS <start option>...)
#       An extra server: tests `test_server_<name>_start|stop`, fixture
#       `mariadb_<name>`, directory ${KRELO_TEST_SERVER_DIR}-<name>, started with
#       the given options of scripts/test-server.sh (--no-tls, ...).
#
#   krelo_add_test(NAME <name>
#                  SOURCES <file>...
#                  [LIBRARIES <lib>...]
#                  [INCLUDE_DIRECTORIES <dir>...]
#                  [SERVER]
#                  [CLUSTER]
#                  [SERVERS <name>...]
#                  [TIMEOUT <seconds>]          (default 120, per test case)
#                  [WORKING_DIRECTORY <dir>]
#                  [PROPERTIES <prop> <value>...])
#       Builds the GoogleTest program <name> into ${PROJECT_BINARY_DIR}/bin/tests,
#       links GTest::gtest_main, GTest::gmock and LIBRARIES, and registers each
#       test case as the ctest test "<name>.<Suite>.<Case>" (gtest_discover_tests,
#       DISCOVERY_MODE PRE_TEST). SERVER: every case needs the throwaway MariaDB
#       server (FIXTURES_REQUIRED mariadb; ctest starts it first and stops it
#       after the last such test, also after failures). Labels: "server" for
#       SERVER programs, "unit" otherwise (ctest -L unit runs those without a
#       server). CLUSTER: every case needs the Galera cluster (FIXTURES_REQUIRED
#       galera, label "cluster"); cluster cases run one at a time (RESOURCE_LOCK
#       krelo_cluster), since some stop and restart a node. SERVERS: the extra
#       server fixtures the cases need as well (testServer("<name>") reads them);
#       declared before tests/CMakeLists.txt makes the fixtures. Does nothing when KRELO_BUILD_TESTS is OFF.
#
#   KRELO_TEST_SERVER_DIR   ${PROJECT_BINARY_DIR}/test-server
#   KRELO_TEST_SERVER_FILE  ${KRELO_TEST_SERVER_DIR}/connection.conf; also the
#                           compile definition KRELO_TEST_SERVER_FILE="..." of
#                           every krelo_add_test program (and, PUBLIC, of the
#                           krelo_testsupport library, tests/support).
#   KRELO_TEST_CLUSTER_DIR  ${PROJECT_BINARY_DIR}/test-cluster
#   KRELO_TEST_CLUSTER_FILE ${KRELO_TEST_CLUSTER_DIR}/connection.conf, the compile
#                           definition KRELO_TEST_CLUSTER_FILE="..." likewise;
#                           KRELO_TEST_CLUSTER_SCRIPT="..." names the script.
#
# A test that needs the server reads it through krelo::testing::testServer()
# (tests/support/testserver.hpp), which throws when the file is missing, so
# such a test fails, never skips.

include_guard(GLOBAL)

enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)
include("${CMAKE_CURRENT_LIST_DIR}/KreloWarnings.cmake")

# The repository root, from where this file lives (not PROJECT_SOURCE_DIR, so
# that a scratch project including this file still finds the scripts).
get_filename_component(KRELO_TESTING_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

set(KRELO_TEST_SERVER_DIR "${PROJECT_BINARY_DIR}/test-server")
set(KRELO_TEST_SERVER_FILE "${KRELO_TEST_SERVER_DIR}/connection.conf")
set(KRELO_TEST_CLUSTER_DIR "${PROJECT_BINARY_DIR}/test-cluster")
set(KRELO_TEST_CLUSTER_FILE "${KRELO_TEST_CLUSTER_DIR}/connection.conf")
set(KRELO_TEST_CLUSTER_SCRIPT "${KRELO_TESTING_ROOT}/scripts/test-cluster.sh")
set(KRELO_TEST_TIMEOUT 120 CACHE STRING "Default ctest TIMEOUT (seconds) of one krelo test case")

# Registers <prefix>_start and <prefix>_stop running `script` start|stop `dir`
# (start with the options after the timeouts) as the setup and cleanup of
# ctest fixture `fixture`, once per project. They also set up the server
# groups that test programs declared for <prefix> (krelo_add_test SERVERS).
function(_krelo_add_script_fixture prefix script dir fixture label start_timeout stop_timeout)
  if(DEFINED KRELO_BUILD_TESTS AND NOT KRELO_BUILD_TESTS)
    return()
  endif()
  get_property(_done GLOBAL PROPERTY KRELO_FIXTURE_ADDED_${fixture})
  if(_done)
    return()
  endif()
  set_property(GLOBAL PROPERTY KRELO_FIXTURE_ADDED_${fixture} TRUE)
  set_property(GLOBAL PROPERTY KRELO_TEST_SERVER_FIXTURE_MADE_${prefix} TRUE)
  get_property(_groups GLOBAL PROPERTY KRELO_TEST_SERVER_GROUPS_${prefix})

  add_test(NAME ${prefix}_start COMMAND "${script}" start "${dir}" ${ARGN})
  set_tests_properties(${prefix}_start PROPERTIES
    FIXTURES_SETUP "${fixture};${_groups}"
    TIMEOUT ${start_timeout}
    LABELS "${label}")
  add_test(NAME ${prefix}_stop COMMAND "${script}" stop "${dir}")
  set_tests_properties(${prefix}_stop PROPERTIES
    FIXTURES_CLEANUP "${fixture};${_groups}"
    TIMEOUT ${stop_timeout}
    LABELS "${label}")
endfunction()

function(krelo_add_test_server_fixture)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "NAME" "OPTIONS")
  if(ARG_NAME)
    _krelo_add_script_fixture(test_server_${ARG_NAME} "${KRELO_TESTING_ROOT}/scripts/test-server.sh"
      "${KRELO_TEST_SERVER_DIR}-${ARG_NAME}" mariadb_${ARG_NAME} server 180 60 ${ARG_OPTIONS})
  else()
    _krelo_add_script_fixture(test_server "${KRELO_TESTING_ROOT}/scripts/test-server.sh"
      "${KRELO_TEST_SERVER_DIR}" mariadb server 180 60)
  endif()
endfunction()

function(krelo_add_test_cluster_fixture)
  _krelo_add_script_fixture(test_cluster "${KRELO_TEST_CLUSTER_SCRIPT}"
    "${KRELO_TEST_CLUSTER_DIR}" galera cluster 400 240)
endfunction()

function(krelo_add_test)
  cmake_parse_arguments(PARSE_ARGV 0 ARG
    "SERVER;CLUSTER"
    "NAME;TIMEOUT;WORKING_DIRECTORY"
    "SOURCES;LIBRARIES;INCLUDE_DIRECTORIES;PROPERTIES;SERVERS")
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "krelo_add_test: unknown arguments: ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT ARG_NAME)
    message(FATAL_ERROR "krelo_add_test: NAME is required")
  endif()
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "krelo_add_test(${ARG_NAME}): SOURCES is required")
  endif()
  if(DEFINED KRELO_BUILD_TESTS AND NOT KRELO_BUILD_TESTS)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${KRELO_TEST_TIMEOUT})
  endif()
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()

  add_executable(${ARG_NAME} ${ARG_SOURCES})
  set_target_properties(${ARG_NAME} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin/tests")
  target_link_libraries(${ARG_NAME} PRIVATE GTest::gtest_main GTest::gmock ${ARG_LIBRARIES})
  krelo_warnings(${ARG_NAME})
  target_compile_definitions(${ARG_NAME} PRIVATE
    KRELO_TEST_SERVER_FILE="${KRELO_TEST_SERVER_FILE}"
    KRELO_TEST_CLUSTER_FILE="${KRELO_TEST_CLUSTER_FILE}"
    KRELO_TEST_CLUSTER_SCRIPT="${KRELO_TEST_CLUSTER_SCRIPT}")
  if(ARG_INCLUDE_DIRECTORIES)
    target_include_directories(${ARG_NAME} PRIVATE ${ARG_INCLUDE_DIRECTORIES})
  endif()

  set(_props TIMEOUT ${ARG_TIMEOUT})
  if((ARG_SERVER OR ARG_SERVERS) AND ARG_CLUSTER)
    message(FATAL_ERROR "krelo_add_test(${ARG_NAME}): SERVER and CLUSTER exclude each other")
  endif()
  if(ARG_SERVERS)
    # A list would not survive gtest_discover_tests as one property value, so
    # the cases require one fixture that the servers' own tests set up together.
    set(_members)
    if(ARG_SERVER)
      list(APPEND _members test_server)
    endif()
    foreach(_name IN LISTS ARG_SERVERS)
      list(APPEND _members test_server_${_name})
    endforeach()
    list(JOIN _members "+" _group)
    set(_group "mariadb_group_${_group}")
    foreach(_member IN LISTS _members)
      get_property(_made GLOBAL PROPERTY KRELO_TEST_SERVER_FIXTURE_MADE_${_member})
      if(_made)
        message(FATAL_ERROR "krelo_add_test(${ARG_NAME}): SERVERS must be declared before "
                            "tests/CMakeLists.txt makes the server fixtures")
      endif()
      set_property(GLOBAL APPEND PROPERTY KRELO_TEST_SERVER_GROUPS_${_member} ${_group})
    endforeach()
    list(APPEND _props FIXTURES_REQUIRED ${_group} LABELS server)
  elseif(ARG_SERVER)
    list(APPEND _props FIXTURES_REQUIRED mariadb LABELS server)
  elseif(ARG_CLUSTER)
    list(APPEND _props FIXTURES_REQUIRED galera LABELS cluster RESOURCE_LOCK krelo_cluster)
  else()
    list(APPEND _props LABELS unit)
  endif()
  list(APPEND _props ${ARG_PROPERTIES})

  # A test never skips silently: gtest reports a GTEST_SKIP, and also a failing
  # SetUpTestSuite, as skipped, which ctest would not count as a failure. The
  # wrapper turns skips into failures (discovery runs through it too).
  set_target_properties(${ARG_NAME} PROPERTIES
    CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/scripts/gtest-no-skip.sh")
  gtest_discover_tests(${ARG_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_PREFIX "${ARG_NAME}."
    WORKING_DIRECTORY "${ARG_WORKING_DIRECTORY}"
    PROPERTIES ${_props})
endfunction()
