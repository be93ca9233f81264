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
  set_property(TARGET ${name} PROPERTY TESS_KIND library)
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

# tess_tests(NAME LABEL label SOURCES ... [DEPS ...] [ORACLE_SUITES suite ...])
# One GoogleTest executable; its test suites are registered with CTest under the label (the folder).
# ORACLE_SUITES names the suites whose cases only ask the other programs (LibreOffice, xlrd, openpyxl,
# olefile, msoffcrypto-tool) to read what the engine wrote, where other suites run the same engine code:
# they carry the label "oracle" as well, which the sanitizer run of ./build.sh test leaves out (the
# release run has them).
set(TESS_TEST_UNITY_BATCH 8 CACHE STRING "Sources of a test program compiled together with TESS_UNITY")
option(TESS_TESTS_PER_CASE "Register every GoogleTest case as a CTest test of its own" OFF)
function(tess_tests name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;DEPS;ORACLE_SUITES" ${ARGN})
  if(NOT TESS_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TESS_WARNINGS} ${TESS_TEST_COMPILE_OPTIONS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  set_property(TARGET ${name} PROPERTY TESS_KIND test)
  if(TESS_UNITY)
    # A test source spends most of its compile reading the same headers and instantiating the same
    # GoogleTest and engine templates as its neighbours: with TESS_UNITY the sources of a test
    # program compile in batches of TESS_TEST_UNITY_BATCH. Every source keeps its file-local helpers
    # under names of its own (or takes them from tests/support), so that a batch compiles as the files
    # do one by one.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TESS_TEST_UNITY_BATCH})
    # GCC takes a source included by a batch for a header, and a fixture class of a source's anonymous
    # namespace that a test derives from for a header's type used by another file (-Wsubobject-linkage).
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  target_compile_definitions(${name} PRIVATE
    TESS_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TESS_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    TESS_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(TESS_SANITIZE)
    # tests/support/build_sized.h: bulk test data sized for the slower sanitizer build.
    target_compile_definitions(${name} PRIVATE TESS_SANITIZED=1)
  endif()
  if(NOT TESS_TESTS_PER_CASE)
    # One CTest test per test suite (`Suite.*`, run with a filter on the suite), so that a suite of 180
    # cases starts its program once: a test process takes a tenth of a second to start in the release
    # build (a third under the sanitizers), most of a fast case's time. A failing case is named in the
    # suite's output. -DTESS_TESTS_PER_CASE=ON registers every case instead.
    set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
    string(REPLACE ";" "," oracle_suites "${ARG_ORACLE_SUITES}")
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${name}> -D CTEST_FILE=${ctest_file}
              -D TEST_LABEL=${ARG_LABEL} -D WORKING_DIRECTORY=${PROJECT_BINARY_DIR}
              "-DORACLE_SUITES=${oracle_suites}"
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
# <this folder>/fuzz/crashes/NAME/. Without TESS_FUZZ the same sources build a replay program
# NAME_replay, and the CTest test NAME.replay runs it over every seed and crash input: in the sanitizer
# build, where a seed that reads a byte too far fails (TESS_FUZZ_REPLAYS, on there; -DTESS_FUZZ_REPLAYS=ON
# adds them to another build).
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
  if(NOT TESS_BUILD_TESTS OR NOT TESS_FUZZ_REPLAYS)
    return()
  endif()
  # The replay driver is the same for every target: compiled once, its object linked into each.
  if(NOT TARGET tess_fuzz_replay_main)
    add_library(tess_fuzz_replay_main OBJECT ${PROJECT_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
    target_compile_options(tess_fuzz_replay_main PRIVATE ${TESS_WARNINGS})
  endif()
  add_executable(${name}_replay ${ARG_SOURCES} $<TARGET_OBJECTS:tess_fuzz_replay_main>)
  target_compile_options(${name}_replay PRIVATE ${TESS_WARNINGS})
  set_property(TARGET ${name}_replay PROPERTY TESS_KIND library)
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

# tess_benchmark(NAME SOURCES ... DEPS ...): a Google Benchmark program in bench/. The benchmarks are
# built by the target `benches` (./build.sh bench), not by the build's default target, which the tests
# need.
function(tess_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT TESS_BUILD_BENCH)
    return()
  endif()
  if(NOT TARGET benches)
    add_custom_target(benches)
  endif()
  add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  add_dependencies(benches ${name})
  target_compile_options(${name} PRIVATE ${TESS_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# ------------------------------------------------------------------------------ precompiled headers
# A compile spends most of its time reading headers: the standard library's, GoogleTest's, Qt's and,
# for the sources built on the workbook engine's file object, the engine's whole model behind
# workbook/model/facade/xls_file.h. With TESS_PCH those are read once per build and their compiled form
# is loaded by every source instead:
# - every library and fuzz replay of the tree that does not use Qt shares one precompiled header of the
#   standard headers the tree uses most (target tess_pch_libraries), every test program that does not
#   use Qt one of those and GoogleTest (tess_pch_tests); a precompiled header holds no project header,
#   so what a source sees of the project is what it includes;
# - the targets of TESS_PCH_PROJECT_HEADERS have a precompiled header of their own that holds the
#   project headers named there as well (and Qt's widgets for the windows), for the sources that
#   include those headers anyway (scripts/precompiled_users.py reads the includes at configure time);
#   their other sources compile without one.
# A source compiled with a precompiled header that does not fit its options is an error (-Winvalid-pch,
# -Werror), never a silent full compile: a target that compiles with options of its own (another -O
# level, -fPIC without Qt) sets the target property TESS_NO_PCH to go without. ccache caches no compile
# that loads a precompiled header unless its sloppiness allows it (pch_defines, time_macros), and the
# header's compiled form differs between checkouts: a build that uses ccache leaves them off unless
# TESS_PCH is set.
# GCC 12 reports its warnings about memory ranges (-Warray-bounds, -Wstringop-overflow and their kin)
# from the standard library's inlined string code when the library comes from a precompiled header,
# where it keeps quiet for the same code read from the headers (it takes the inlined code for ours):
# targets with a precompiled header leave those warnings out, the builds without (every build with
# ccache) keep them.
set(TESS_PCH_WARNINGS)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  set(TESS_PCH_WARNINGS -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict)
endif()
set(_tess_pch_default ON)
if(CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache" OR TESS_FUZZ OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(_tess_pch_default OFF)
endif()
option(TESS_PCH "Precompiled headers for the libraries and the test programs" ${_tess_pch_default})
set(_tess_unity_default ${_tess_pch_default})
option(TESS_UNITY "Unity builds (sources compiled in batches) for the libraries and test programs" ${_tess_unity_default})

# The test programs' own sources compile at -O0 in every build: a test's time is spent in the engines it
# calls, which compile at the build's level (-O2 in the release build, as shipped; -Og in the sanitizer
# build), while GoogleTest's code and the tests' own take two fifths less time to compile than at -O1
# (and a third less than at -Og).
set(TESS_TEST_COMPILE_OPTIONS -O0)
# In the sanitizer build the test programs' own sources keep AddressSanitizer but leave out UBSan's
# checks: what that build is for is the engines, which carry every check, and the checks in the tests'
# code took a quarter of its compile time.
if(TESS_SANITIZE)
  list(APPEND TESS_TEST_COMPILE_OPTIONS -fno-sanitize=undefined)
endif()

set(TESS_PCH_STANDARD_HEADERS
  <algorithm> <array> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream>
  <functional> <iterator> <limits> <map> <memory> <mutex> <optional> <set> <sstream> <stdexcept> <string>
  <string_view> <unordered_map> <utility> <vector>)
set(TESS_PCH_QT_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QDir>
  <QtCore/QTimer> <QtWidgets/QApplication> <QtWidgets/QWidget> <QtWidgets/QLabel> <QtWidgets/QPushButton>
  <QtWidgets/QLineEdit> <QtWidgets/QComboBox> <QtWidgets/QListWidget> <QtWidgets/QTableWidget>
  <QtWidgets/QTableView> <QtWidgets/QCheckBox> <QtWidgets/QBoxLayout> <QtWidgets/QTabWidget>)
# TARGET=HEADER,...: the project headers of a target's own precompiled header.
set(TESS_PCH_PROJECT_HEADERS
  "workbook_model_facade=workbook/model/facade/xls_file.h"
  "test_workbook_model=workbook/model/facade/xls_file.h"
  "tess_app=workbook/model/facade/xls_file.h,app/tesselyn_m.h"
  "test_app=workbook/model/facade/xls_file.h,app/tesselyn_m.h")

# Whether a target links Qt, directly or through the libraries it links.
function(tess_links_qt target out)
  set(pending ${target})
  set(seen)
  while(pending)
    list(POP_FRONT pending t)
    if(t MATCHES "^Qt6?::")
      set(${out} ON PARENT_SCOPE)
      return()
    endif()
    if(NOT TARGET ${t} OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(imported ${t} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${t} LINK_LIBRARIES)
    endif()
    get_target_property(ilinks ${t} INTERFACE_LINK_LIBRARIES)
    foreach(l IN LISTS links ilinks)
      if(l AND NOT l MATCHES "-NOTFOUND$" AND NOT l MATCHES "^\\$<")
        list(APPEND pending ${l})
      endif()
    endforeach()
  endwhile()
  set(${out} OFF PARENT_SCOPE)
endfunction()

# The C++ sources of a target (absolute paths).
function(tess_cxx_sources target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(found)
  foreach(src IN LISTS sources)
    if(src MATCHES "\\.(cpp|cc)$" AND NOT src MATCHES "^\\$<")
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE abs)
      list(APPEND found ${abs})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# tess_apply_precompiled_headers(TARGETS...): called once, after every folder is added.
function(tess_apply_precompiled_headers)
  if(NOT TESS_PCH)
    return()
  endif()
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  set(donor_source ${PROJECT_SOURCE_DIR}/cmake/pch_donor.cpp)
  add_library(tess_pch_libraries OBJECT ${donor_source})
  target_compile_options(tess_pch_libraries PRIVATE ${TESS_WARNINGS} ${TESS_PCH_WARNINGS})
  target_precompile_headers(tess_pch_libraries PRIVATE ${TESS_PCH_STANDARD_HEADERS})
  if(TESS_BUILD_TESTS)
    add_library(tess_pch_tests OBJECT ${donor_source})
    target_compile_options(tess_pch_tests PRIVATE ${TESS_WARNINGS} ${TESS_TEST_COMPILE_OPTIONS} ${TESS_PCH_WARNINGS})
    target_link_libraries(tess_pch_tests PRIVATE GTest::gtest)
    target_precompile_headers(tess_pch_tests PRIVATE ${TESS_PCH_STANDARD_HEADERS} <gtest/gtest.h>)
  endif()
  set_target_properties(tess_pch_libraries PROPERTIES AUTOMOC OFF)
  if(TARGET tess_pch_tests)
    set_target_properties(tess_pch_tests PROPERTIES AUTOMOC OFF)
  endif()
  foreach(target IN LISTS ARGN)
    get_target_property(kind ${target} TESS_KIND)
    get_target_property(opted_out ${target} TESS_NO_PCH)
    if(NOT kind OR opted_out)
      continue()
    endif()
    tess_cxx_sources(${target} sources)
    list(LENGTH sources count)
    set(project_headers)
    foreach(entry IN LISTS TESS_PCH_PROJECT_HEADERS)
      if(entry MATCHES "^${target}=(.*)$")
        string(REPLACE "," ";" project_headers "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    tess_links_qt(${target} uses_qt)
    if(project_headers)
      set(headers ${TESS_PCH_STANDARD_HEADERS})
      if(kind STREQUAL "test")
        list(APPEND headers <gtest/gtest.h>)
      endif()
      if(uses_qt)
        list(APPEND headers ${TESS_PCH_QT_HEADERS})
      endif()
      foreach(h IN LISTS project_headers)
        list(APPEND headers ${PROJECT_SOURCE_DIR}/${h})
      endforeach()
      target_precompile_headers(${target} PRIVATE ${headers})
      target_compile_options(${target} PRIVATE ${TESS_PCH_WARNINGS})
      execute_process(
        COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/precompiled_users.py ${PROJECT_SOURCE_DIR}
                --headers ${project_headers} --others ${sources}
        OUTPUT_VARIABLE others OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "scripts/precompiled_users.py failed for ${target}")
      endif()
      if(others)
        string(REPLACE "\n" ";" others "${others}")
        set_source_files_properties(${others} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    elseif(NOT uses_qt AND count GREATER_EQUAL 2)
      if(kind STREQUAL "test" AND TARGET tess_pch_tests)
        target_precompile_headers(${target} REUSE_FROM tess_pch_tests)
        target_compile_options(${target} PRIVATE ${TESS_PCH_WARNINGS})
      elseif(NOT kind STREQUAL "test")
        target_precompile_headers(${target} REUSE_FROM tess_pch_libraries)
        target_compile_options(${target} PRIVATE ${TESS_PCH_WARNINGS})
      endif()
    endif()
  endforeach()
endfunction()

# ------------------------------------------------------------------------------ unity builds
# With TESS_UNITY the libraries (tess_library) compile their sources in batches of
# TESS_UNITY_BATCH_SIZE, one compiler run per batch: the headers every source of a folder includes (the
# standard library's, the engine's model, Qt's) are read and instantiated once per batch instead of once
# per source, and the optimizer sees each inline function once. It is on when precompiled headers are
# (not with ccache as the compiler launcher: a change to one source then recompiles its whole batch,
# and a developer's build stays per file). A batch is one translation unit: names in anonymous
# namespaces, `static` functions and `using namespace` lines of one source are seen by the sources after
# it, so two sources of one library never define the same internal name. A source that cannot share a
# batch sets SKIP_UNITY_BUILD_INCLUSION, with a comment saying why. clang-tidy still checks every source
# by itself (scripts/run_clang_tidy.py reads the batches' members from the build's unity sources).
set(TESS_UNITY_BATCH_SIZE 12 CACHE STRING "Sources per unity batch (TESS_UNITY)")

# tess_apply_unity_builds(): called once, after every folder is added.
function(tess_apply_unity_builds)
  if(NOT TESS_UNITY)
    return()
  endif()
  get_property(libs GLOBAL PROPERTY TESS_LIBRARIES)
  foreach(lib IN LISTS libs)
    set_target_properties(${lib} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TESS_UNITY_BATCH_SIZE})
    # Sources generated into the build folder (the embedded data files: large arrays that never change)
    # compile by themselves, so that a change to a batch does not compile them again.
    get_target_property(sources ${lib} SOURCES)
    foreach(src IN LISTS sources)
      if(src MATCHES "^${PROJECT_BINARY_DIR}/.*\\.cpp$")
        set_source_files_properties(${src} TARGET_DIRECTORY ${lib} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()
