# Run after a test program is linked (cmake -P): lists its tests and writes the ctest file
# that runs them: the program's suites together in one process, which pays the sanitizers'
# start-up and the stack walker's first read of the debug information once instead of once
# per suite (that start-up cost CI more than the tests themselves). gtest's output names a
# failed test, and the last "[ RUN      ]" line before a crash report the test that
# crashed. Suites whose name ends in "DeathTest" (gtest's own convention) or "OwnProcess"
# (crash handling, fork, state of a fresh process) keep one process per test; so do
# disabled tests, listed as not run.
#
# Input: EXECUTABLE, CTEST_FILE, WORKING_DIRECTORY, TIMEOUT, WEIGHT (a test's cost), and
# EMULATOR (a cross build's runner of the program, words separated by "|"; may be empty).
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(COMMAND ${emulator} "${EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${WORKING_DIRECTORY}" TIMEOUT 120
    OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}")
endif()

# gtest prints "Suite." lines, each followed by its tests indented by two spaces; typed and
# value-parameterised ones carry a trailing "# ..." comment.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(tests_of_${suite})
  elseif(line MATCHES "^  ([^ ]+)" AND suite)
    list(APPEND tests_of_${suite} "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(script "")
set(runner "")
foreach(word IN LISTS emulator)
  string(APPEND runner "[==[${word}]==] ")
endforeach()
macro(add_entry name filter cost)
  string(APPEND script "add_test([==[${name}]==] ${runner}[==[${EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]"
      " TIMEOUT ${TIMEOUT} COST ${cost}")
endmacro()
set(shared_filter "")
set(shared_count 0)
foreach(suite IN LISTS suites)
  set(enabled 0)
  foreach(test IN LISTS tests_of_${suite})
    if(suite MATCHES "(^|/)DISABLED_" OR test MATCHES "^DISABLED_")
      add_entry("${suite}.${test}" "${suite}.${test}" 0)
      string(APPEND script " DISABLED TRUE)\n")
    elseif(suite MATCHES "(DeathTest|OwnProcess)(/[0-9]+)?$")
      add_entry("${suite}.${test}" "${suite}.${test}" ${WEIGHT})
      string(APPEND script " SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
    else()
      math(EXPR enabled "${enabled} + 1")
    endif()
  endforeach()
  if(enabled GREATER 0)
    # The whole suite: a disabled test of it stays out by gtest's own rule.
    if(shared_filter)
      string(APPEND shared_filter ":")
    endif()
    string(APPEND shared_filter "${suite}.*")
    math(EXPR shared_count "${shared_count} + ${enabled}")
  endif()
endforeach()
if(shared_count GREATER 0)
  # The program of most tests tends to run longest: started first, it ends no later than the rest.
  get_filename_component(program "${EXECUTABLE}" NAME)
  math(EXPR cost "${shared_count} * ${WEIGHT}")
  add_entry("${program}" "${shared_filter}" ${cost})
  string(APPEND script ")\n")
endif()
file(WRITE "${CTEST_FILE}" "${script}")
