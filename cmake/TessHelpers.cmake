# Shared helpers for the project's targets.

# tess_library(NAME SOURCES ... [DEPS ...] [FOLDER folder])
# A static library with the project's warnings; its folder's parent chain is on the include path so
# headers are included as "platform/rtl/variant.h" from the repository root. FOLDER (relative to the
# repository; the folder of the calling CMakeLists.txt by default) is the source folder whose README's
# "May use" line the library keeps to: scripts/check_library_links.py reads the list of libraries and
# their folders that tess_write_library_folders() writes into the build folder.
function(tess_library name)
  cmake_parse_arguments(ARG "" "FOLDER" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  if(NOT ARG_FOLDER)
    file(RELATIVE_PATH ARG_FOLDER ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set_property(GLOBAL APPEND PROPERTY TESS_LIBRARIES ${name})
  set_property(TARGET ${name} PROPERTY TESS_FOLDER ${ARG_FOLDER})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_compile_options(${name} PRIVATE ${TESS_WARNINGS})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# tess_write_library_folders(): writes BUILD_DIR/library_folders.txt, one "FOLDER<tab>ARCHIVE" line per
# library of tess_library (called once, after every folder is added).
function(tess_write_library_folders)
  get_property(libs GLOBAL PROPERTY TESS_LIBRARIES)
  set(content "")
  foreach(lib IN LISTS libs)
    get_property(folder TARGET ${lib} PROPERTY TESS_FOLDER)
    string(APPEND content "${folder}\t$<TARGET_FILE:${lib}>\n")
  endforeach()
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/library_folders.txt CONTENT "${content}")
endfunction()

# tess_mark_long_tests(): called deferred (cmake_language(DEFER CALL tess_mark_long_tests)) at the top of
# a folder that registers script tests. The comparisons with the oracle programs (scripts over every
# real file, named tools.*, layering.* or *_match_*) and the clang-tidy shards are the longest tests: CTest starts them first, so that none of
# them is left running alone at the end of a run.
function(tess_mark_long_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(t IN LISTS tests)
    if(t MATCHES "^(tidy|tools|layering)\\." OR t MATCHES "_match_")
      set_tests_properties(${t} PROPERTIES COST 1000)
    endif()
  endforeach()
endfunction()

# tess_tests(NAME LABEL label SOURCES ... [DEPS ...])
# One GoogleTest executable; its test suites are registered with CTest under the label (the folder).
option(TESS_TESTS_PER_CASE "Register every GoogleTest case as a CTest test of its own" OFF)
function(tess_tests name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;DEPS" ${ARGN})
  if(NOT TESS_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TESS_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    TESS_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TESS_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    TESS_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(NOT TESS_TESTS_PER_CASE)
    # One CTest test per test suite (`Suite.*`, run with a filter on the suite), so that a suite of 180
    # cases starts its program once: a test process takes a tenth of a second to start in the release
    # build (a third under the sanitizers), most of a fast case's time. A failing case is named in the
    # suite's output. -DTESS_TESTS_PER_CASE=ON registers every case instead.
    set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${name}> -D CTEST_FILE=${ctest_file}
              -D TEST_LABEL=${ARG_LABEL} -D WORKING_DIRECTORY=${PROJECT_BINARY_DIR}
              -P ${PROJECT_SOURCE_DIR}/cmake/gtest_suites.cmake
      BYPRODUCTS ${ctest_file}
      VERBATIM)
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
    file(WRITE ${include_file}
      "if(EXISTS \"${ctest_file}\")\n  include(\"${ctest_file}\")\nelse()\n"
      "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
    return()
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    PROPERTIES LABELS "${ARG_LABEL}" ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()

# tess_fuzzer(NAME SOURCES ... DEPS ...): a libFuzzer target, built only with TESS_FUZZ.
# NAME is fuzz_<engine>_<what>, the engine one of workbook, xls_compact, platform_<folder>.
# Seeds live in <this folder>/fuzz/corpus/NAME/ and inputs that once failed in
# <this folder>/fuzz/crashes/NAME/. Without TESS_FUZZ (in the test builds) the same sources build a
# replay program NAME_replay, and the CTest test NAME.replay runs it over every seed and crash input.
function(tess_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT name MATCHES "^fuzz_(workbook|xls_compact|platform_[a-z]+)_[a-z0-9_]+$")
    message(WARNING "fuzz target ${name}: name it fuzz_<engine>_<what> (engine: workbook, xls_compact, "
                    "platform_<folder>); the test ${name}.naming fails until it is")
    if(TESS_BUILD_TESTS)
      add_test(NAME ${name}.naming COMMAND ${CMAKE_COMMAND} -E false)
    endif()
  endif()
  if(TESS_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${TESS_WARNINGS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
    return()
  endif()
  if(NOT TESS_BUILD_TESTS)
    return()
  endif()
  add_executable(${name}_replay ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
  target_compile_options(${name}_replay PRIVATE ${TESS_WARNINGS})
  target_include_directories(${name}_replay PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name}_replay PRIVATE ${ARG_DEPS})
  target_compile_definitions(${name}_replay PRIVATE
    TESS_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TESS_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    TESS_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set_target_properties(${name}_replay PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz-replay)
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${name})
  set(crashes ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/crashes/${name})
  file(RELATIVE_PATH label ${PROJECT_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  add_test(NAME ${name}.replay COMMAND ${name}_replay --require-seeds ${corpus} ${crashes})
  set_tests_properties(${name}.replay PROPERTIES LABELS "${label};fuzz-replay")
endfunction()

# tess_benchmark(NAME SOURCES ... DEPS ...): a Google Benchmark program in bench/.
function(tess_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT TESS_BUILD_BENCH)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TESS_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()
