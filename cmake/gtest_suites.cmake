# Run in script mode after a test program is linked: lists the program's tests and
# writes a CTest file that registers one test per test suite, run with a filter on that suite.
# Variables: TEST_EXECUTABLE, CTEST_FILE, TEST_LABEL, WORKING_DIRECTORY, and ORACLE_SUITES (suite names
# separated by commas; a parameterised suite "Prefix/Name" counts as Name): those suites carry the
# label "oracle" as well.
cmake_policy(SET CMP0057 NEW)  # if(IN_LIST) in script mode
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  OUTPUT_VARIABLE listing
  RESULT_VARIABLE result
  TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}")
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
set(suite "")
set(count 0)
string(REPLACE "," ";" oracle_suites "${ORACLE_SUITES}")
macro(flush_suite)
  if(suite AND count GREATER 0)
    # (No regular expression here: the loop below reads CMAKE_MATCH_1 after calling this macro.)
    set(labels "${TEST_LABEL}")
    set(suite_name "${suite}")
    string(FIND "${suite}" "/" slash REVERSE)
    if(slash GREATER -1)
      math(EXPR slash "${slash} + 1")
      string(SUBSTRING "${suite}" ${slash} -1 suite_name)
    endif()
    if(suite_name IN_LIST oracle_suites)
      string(APPEND labels ";oracle")
    endif()
    # A suite runs its cases in one process: a long one (a case per real file, each starting programs
    # of its own under the sanitizers) gets ten seconds a case when that is more than the run's limit.
    math(EXPR suite_timeout "${count} * 10")
    set(timeout_property "")
    if(suite_timeout GREATER 900)
      set(timeout_property " TIMEOUT ${suite_timeout}")
    endif()
    string(APPEND script
      "add_test([==[${suite}.*]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}.*]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==] "
      "LABELS [==[${labels}]==] ENVIRONMENT QT_QPA_PLATFORM=offscreen COST ${count}${timeout_property})\n")
  endif()
endmacro()
foreach(line IN LISTS lines)
  if(line MATCHES "^Running main\\(\\)" OR line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    flush_suite()
    set(suite "${CMAKE_MATCH_1}")
    set(count 0)
    if(suite MATCHES "^DISABLED_")
      set(suite "")
    endif()
  elseif(line MATCHES "^  [^ #]" AND NOT line MATCHES "^  DISABLED_")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
flush_suite()
file(WRITE "${CTEST_FILE}" "${script}")
