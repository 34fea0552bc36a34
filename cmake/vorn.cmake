# Shared build helpers. Every library, test, benchmark, probe and fuzz target goes through these,
# so flags, include roots and output folders stay the same everywhere.

find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
if(VORN_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Unity builds (VORN_UNITY, on in CI): each library, test program, tool and benchmark compiles its
# sources in batches of VORN_UNITY_BATCH concatenated files, so two files of one target must never
# share an anonymous-namespace or static name. Most of a translation unit's time goes to the
# shared headers and the templates they instantiate, so a cold build does a fraction of the work;
# day-to-day builds keep one object per file.
option(VORN_UNITY "Compile every library, test and tool in unity batches" OFF)
set(VORN_UNITY_BATCH 16 CACHE STRING "Source files per unity batch")
function(vorn_unity name)
  if(VORN_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VORN_UNITY_BATCH})
  endif()
endfunction()

# Precompiled headers (VORN_PCH, on in CI): the standard library and absl's hash maps reach about
# half of all translation units through the shared headers, and GoogleTest every test; parsing
# them once per build instead of once per translation unit takes a large share off a cold build.
# Two donor targets compile the headers once per build folder (the donor for test programs adds
# GoogleTest) and every target reuses their result, which is why a target adds no headers of its
# own: a reused precompiled header cannot be extended. Day-to-day builds leave it off, so a file
# that forgets an include still fails there.
# Test programs' and tools' own code unoptimised (VORN_TEST_O0, on in CI): a test file is mostly
# GoogleTest macros and one-off fixtures, and a probe's or demo's main file mostly the app, window
# and playground templates instantiated for its one model, which the optimiser spends about half
# of their compile time on, while the time a test or probe runs goes to the libraries it calls,
# which keep the build's level.
option(VORN_TEST_O0 "Compile test programs' and tools' own sources without optimisation" OFF)
function(vorn_test_opt name)
  if(VORN_TEST_O0)
    target_compile_options(${name} PRIVATE -O0)
  endif()
endfunction()

option(VORN_PCH "Precompile the standard library, absl's hash maps and GoogleTest once per build" OFF)
set(vorn_pch_headers
  <algorithm> <array> <cmath> <cstdint> <cstring> <functional> <memory> <optional> <span>
  <string> <string_view> <utility> <variant> <vector>
  <absl/container/flat_hash_map.h> <absl/container/flat_hash_set.h>)
if(VORN_PCH)
  add_library(vorn_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_donor.cpp)
  target_precompile_headers(vorn_pch PRIVATE ${vorn_pch_headers})
  add_library(vorn_test_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_donor.cpp)
  target_link_libraries(vorn_test_pch PRIVATE GTest::gtest)
  target_precompile_headers(vorn_test_pch PRIVATE ${vorn_pch_headers} <gtest/gtest.h>)
  # Its users compile at the test programs' level, and GCC takes a precompiled header only from
  # a compile at the same level.
  vorn_test_opt(vorn_test_pch)
endif()
# vorn_use_pch(NAME DONOR): NAME compiles against DONOR's precompiled headers when VORN_PCH is on.
function(vorn_use_pch name donor)
  if(VORN_PCH)
    set_target_properties(${name} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${donor})
  endif()
endfunction()

# The runtime record's header (engine/runtime/runtime.h) brings the element, transaction, action,
# text and paint headers with it: about nine seconds of parsing in every translation unit that
# includes it, some seventy a CI run. Every target that links the runtime compiles against a
# second pair of donors that precompile it too. `vorn_engine_pch_donors` is called once, right
# after the runtime library is defined, with the runtime's own dependencies (so that the
# runtime's own sources can take them as well); the targets defined after it find their donor
# through `vorn_pch_donor_for`.
set(vorn_engine_pch_header ${PROJECT_SOURCE_DIR}/vorn/src/engine/runtime/runtime.h)
function(vorn_engine_pch_donors runtime)
  if(NOT VORN_PCH)
    return()
  endif()
  get_target_property(deps ${runtime} LINK_LIBRARIES)
  add_library(vorn_engine_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_donor.cpp)
  target_link_libraries(vorn_engine_pch PRIVATE ${deps})
  target_include_directories(vorn_engine_pch PRIVATE ${PROJECT_SOURCE_DIR})
  target_precompile_headers(vorn_engine_pch PRIVATE ${vorn_pch_headers} ${vorn_engine_pch_header})
  add_library(vorn_engine_test_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_donor.cpp)
  target_link_libraries(vorn_engine_test_pch PRIVATE ${deps} GTest::gtest)
  target_include_directories(vorn_engine_test_pch PRIVATE ${PROJECT_SOURCE_DIR})
  target_precompile_headers(vorn_engine_test_pch PRIVATE ${vorn_pch_headers} <gtest/gtest.h> ${vorn_engine_pch_header})
  vorn_test_opt(vorn_engine_test_pch)
  # Compiled without ccache: CMake names the runtime header in the precompiled header by its
  # absolute path, which ccache, keyed on paths relative to the checkout, cannot tell apart from
  # another checkout's, so two checkouts sharing one cache were handed each other's header.
  set_target_properties(vorn_engine_pch vorn_engine_test_pch PROPERTIES CXX_COMPILER_LAUNCHER "")
  vorn_use_pch(${runtime} vorn_engine_pch)
  set_property(GLOBAL PROPERTY vorn_engine_runtime ${runtime})
endfunction()

# vorn_links(OUT TARGET GOAL): OUT is true when TARGET links GOAL, directly or through the
# project's own libraries.
function(vorn_links out target goal)
  set(${out} FALSE PARENT_SCOPE)
  set(seen "")
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(t STREQUAL goal)
      set(${out} TRUE PARENT_SCOPE)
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
    get_target_property(libs ${t} LINK_LIBRARIES)
    if(libs)
      list(APPEND todo ${libs})
    endif()
  endwhile()
endfunction()

# vorn_pch_donor_for(OUT NAME KIND): the donor NAME compiles against, KIND `lib` or `test`: the
# engine's once NAME links the runtime, the plain ones below it.
function(vorn_pch_donor_for out name kind)
  set(donor vorn_pch)
  set(engine vorn_engine_pch)
  if(kind STREQUAL "test")
    set(donor vorn_test_pch)
    set(engine vorn_engine_test_pch)
  endif()
  get_property(runtime GLOBAL PROPERTY vorn_engine_runtime)
  if(runtime)
    vorn_links(links ${name} ${runtime})
    if(links)
      set(donor ${engine})
    endif()
  endif()
  set(${out} ${donor} PARENT_SCOPE)
endfunction()

# vorn_library(NAME SOURCES a.cpp ... DEPS lib ... [NO_PCH])
# A static library; includes are written from the repository root. NO_PCH: the target parses its
# headers itself, for one that compiles with flags the donors lack (a package's -pthread defines
# _REENTRANT, and GCC refuses headers precompiled without it) or that draws a false warning over
# them.
function(vorn_library name)
  cmake_parse_arguments(A "NO_PCH" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  vorn_unity(${name})
  if(NOT A_NO_PCH)
    vorn_pch_donor_for(donor ${name} lib)
    vorn_use_pch(${name} ${donor})
  endif()
endfunction()

# vorn_test(NAME SOURCES ... DEPS ... [SLOW] [NO_PCH] [DBUS] [LABELS ...])
# One GoogleTest executable registered as one CTest test. SLOW tests are skipped by the
# sanitizer pass (ctest -LE slow). NO_PCH as for vorn_library. DBUS: the test runs on a private
# session bus of its own (dbus-run-session, with cmake/test_session_bus.conf: nothing installed on
# the machine is started on it) where one can be started; without it, it runs as is.
function(vorn_test name)
  cmake_parse_arguments(A "SLOW;NO_PCH;DBUS" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest_main GTest::gmock Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  vorn_unity(${name})
  vorn_test_opt(${name})
  if(NOT A_NO_PCH)
    vorn_pch_donor_for(donor ${name} test)
    vorn_use_pch(${name} ${donor})
  endif()
  find_program(DBUS_RUN_SESSION dbus-run-session)
  if(A_DBUS AND DBUS_RUN_SESSION)
    add_test(NAME ${name} COMMAND ${DBUS_RUN_SESSION} --config-file=${PROJECT_SOURCE_DIR}/cmake/test_session_bus.conf -- $<TARGET_FILE:${name}>
             WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  else()
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  endif()
  set(labels ${A_LABELS})
  if(A_SLOW)
    list(APPEND labels slow)
  endif()
  if(labels)
    set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  endif()
endfunction()

# vorn_bench(NAME SOURCES ... DEPS ... [NO_PCH]): a Google Benchmark executable in build/bin.
function(vorn_bench name)
  if(NOT VORN_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "NO_PCH" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark Threads::Threads)
  vorn_unity(${name})
  if(NOT A_NO_PCH)
    vorn_pch_donor_for(donor ${name} lib)
    vorn_use_pch(${name} ${donor})
  endif()
endfunction()

# vorn_tool(NAME SOURCES ... DEPS ...): a probe or developer program in build/bin.
function(vorn_tool name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} Threads::Threads)
  vorn_unity(${name})
  # Unoptimised, a tool takes the test programs' donors: GCC takes a precompiled header only from
  # a compile at the same level, and the donors' GoogleTest headers only declare.
  set(kind lib)
  if(VORN_TEST_O0)
    vorn_test_opt(${name})
    set(kind test)
    # GCC also refuses a precompiled header unless the macros given on the command line match,
    # and the test programs' donors carry GoogleTest's (GTEST_HAS_PTHREAD): without them each of
    # some thirty tool batches parsed all of those headers itself, 3 to 9 s of a sanitizer build's
    # CPU each ("not used because `GTEST_HAS_PTHREAD' not defined").
    if(VORN_PCH)
      target_compile_options(${name} PRIVATE $<TARGET_PROPERTY:GTest::gtest,INTERFACE_COMPILE_OPTIONS>)
    endif()
  endif()
  vorn_pch_donor_for(donor ${name} ${kind})
  vorn_use_pch(${name} ${donor})
endfunction()

# vorn_fuzz(NAME SOURCES ... DEPS ... [SEEDS dir] [RUNS n])
# A target defining LLVMFuzzerTestOneInput. With VORN_FUZZ under clang it links libFuzzer;
# otherwise it links the project's own bounded driver and runs as a CTest test, so the
# sanitizer pass exercises it on every CI run.
function(vorn_fuzz name)
  cmake_parse_arguments(A "" "SEEDS;RUNS" "SOURCES;DEPS" ${ARGN})
  if(NOT A_RUNS)
    set(A_RUNS 20000)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} Threads::Threads)
  if(VORN_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/fuzz_driver.cpp)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    set(seed_arg "")
    if(A_SEEDS)
      set(seed_arg ${PROJECT_SOURCE_DIR}/${A_SEEDS})
    endif()
    add_test(NAME ${name} COMMAND ${name} --runs=${A_RUNS} ${seed_arg})
    set_tests_properties(${name} PROPERTIES LABELS fuzz)
  endif()
endfunction()
