# Shared build settings and the helpers every component uses.

set(ORVIK_WARNINGS -Wall -Wextra)
# g++ 12 at -O2 and above, after deep inlining, reports -Wrestrict, -Warray-bounds,
# -Wstringop-overread and -Wmaybe-uninitialized inside libstdc++'s own string, vector and
# variant code (string concatenation, insertion of empty ranges, moved-from variants) where no
# such access exists: known false positives of that compiler, silenced in optimized builds only.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13 AND NOT ORVIK_SANITIZE)
  list(APPEND ORVIK_WARNINGS -Wno-restrict -Wno-array-bounds -Wno-stringop-overread -Wno-maybe-uninitialized)
endif()
# Source locations in panic messages and assertions are relative to the repository root. A
# ccache with a base_dir hands the compiler source paths relative to the build folder
# ("../../src/..."), so that form is mapped as well.
file(RELATIVE_PATH ORVIK_SOURCE_FROM_BUILD ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
string(REGEX REPLACE "/$" "" ORVIK_SOURCE_FROM_BUILD "${ORVIK_SOURCE_FROM_BUILD}")
set(ORVIK_COMMON_FLAGS -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
                       -ffile-prefix-map=${ORVIK_SOURCE_FROM_BUILD}/=)

# The sanitizer configuration links with lld when it is there (scripts/setup installs it): its
# test programs each link the whole interpreter with its debug information, which lld does in a
# fraction of the default linker's time. The release programs keep the default linker: the
# worker packs its relative relocations (-z pack-relative-relocs), which Debian's lld 14 lacks.
include(CheckLinkerFlag)
if(ORVIK_SANITIZE)
  check_linker_flag(CXX -fuse-ld=lld ORVIK_HAVE_LLD)
  if(ORVIK_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

if(ORVIK_SANITIZE)
  set(ORVIK_SAN_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  # Line tables and function names (level 1) are what the sanitizers' reports and a backtrace
  # need; the full level (2, with every local's description) doubles the objects and a good part
  # of the compile time. A debugging session can ask for it with -DORVIK_DEBUG_LEVEL=2.
  set(ORVIK_DEBUG_LEVEL 1 CACHE STRING "Debug information level of the sanitizer configuration")
  set(CMAKE_CXX_FLAGS_DEBUG "")
  set(CMAKE_C_FLAGS_DEBUG "")
  add_compile_options(${ORVIK_SAN_FLAGS} -O1 -g${ORVIK_DEBUG_LEVEL})
  # Every test program links the whole interpreter with its debug information (several hundred
  # MB a program): the linker compresses those sections, which debuggers and the sanitizers'
  # symbolizer read as they are.
  add_link_options(${ORVIK_SAN_FLAGS} -Wl,--compress-debug-sections=zlib)
endif()

# The static libraries are thin archives (the member objects stay in the build folder), so that
# the interpreter's objects are not kept twice on disk.
set(CMAKE_C_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_C_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")

if(ORVIK_FUZZ)
  # Coverage for libFuzzer (see fuzz/CMakeLists.txt): every basic block and comparison.
  add_compile_options(-fsanitize-coverage=trace-pc,trace-cmp)
endif()

# Unity builds: each component's sources are compiled in batches, several .cpp files to one
# translation unit, so the heavy common headers are parsed and their inline functions compiled
# once a batch instead of once a file. The batches follow the order of the sources and shift as
# files come and go, so within one component no two sources may define the same file-local name
# (anonymous namespace, static, a type alias at namespace scope), and a source #undefs the macros
# it defines at its end. A source that cannot share a unit sets SKIP_UNITY_BUILD_INCLUSION.
option(ORVIK_UNITY "Compile each component's sources in unity batches" ON)
set(ORVIK_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")

function(orvik_unity target)
  if(ORVIK_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ORVIK_UNITY_BATCH})
  endif()
endfunction()

# orvik_component(NAME [SOURCES ...] [DEPS ...])
# One static library per component; headers are included as "component/header.h" from src/.
function(orvik_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/src)
  if(ARG_SOURCES)
    target_compile_options(${name} PRIVATE ${ORVIK_WARNINGS} ${ORVIK_COMMON_FLAGS})
    orvik_unity(${name})
  endif()
  if(ARG_DEPS)
    target_link_libraries(${name} ${scope} ${ARG_DEPS})
  endif()
endfunction()

# orvik_test(NAME SOURCES ... DEPS ...)
# One GoogleTest executable per component test suite, registered with CTest as one test.
function(orvik_test name)
  if(NOT ORVIK_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${ORVIK_WARNINGS} ${ORVIK_COMMON_FLAGS})
  if(ORVIK_SANITIZE)
    # The code under test is compiled with both sanitizers and the programs link both runtimes;
    # the tests' own sources keep AddressSanitizer (a test's read of memory the code handed back
    # freed or too short is caught there) but not the undefined-behaviour checks, which would
    # check the assertion macros' expansions and nearly double these sources' compile time.
    target_compile_options(${name} PRIVATE -fno-sanitize=undefined)
    # Without those checks g++ 12 at -O1 inlines the tests' moves of variants and vectors far
    # enough to report -Wmaybe-uninitialized inside libstdc++'s own variant code, the false
    # positive the optimized builds silence for every source; the library's sources keep it.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${name} PRIVATE -Wno-maybe-uninitialized)
    endif()
  endif()
  orvik_unity(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "ORVIK_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# orvik_globbed_component(NAME DEPS ... [TEST_DEPS ...])
# For large components that many engineers extend at once: every .cpp below the folder is part
# of the library, except the tests (every tests/ folder, at any depth: each sub-folder keeps its
# tests beside it) and the shared test fixtures (testing/), which together form the component's
# one test executable NAME_tests. Adding a file needs no edit of the CMakeLists.
function(orvik_globbed_component name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(lib_sources)
  set(test_sources)
  set(counted_sources)
  set(helper_sources)
  foreach(source ${all_sources})
    # Classified by the path below the component's folder.
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${source})
    if(rel MATCHES "(^|/)tests/counted/")
      # Tests that run under the counting allocator: their own executable.
      list(APPEND counted_sources ${source})
    elseif(rel MATCHES "(^|/)tests/" OR rel MATCHES "^testing/")
      list(APPEND test_sources ${source})
      # The shared test helpers serve both test executables.
      if(rel MATCHES "^testing/")
        list(APPEND helper_sources ${source})
      endif()
    else()
      list(APPEND lib_sources ${source})
    endif()
  endforeach()
  orvik_component(${name} SOURCES ${lib_sources} DEPS ${ARG_DEPS})
  if(counted_sources)
    orvik_test(${name}_counted_tests SOURCES ${counted_sources} ${helper_sources} DEPS ${name} ${ARG_TEST_DEPS}
               orvik_alloc_global)
  endif()
  if(test_sources)
    orvik_test(${name}_tests SOURCES ${test_sources} DEPS ${name} ${ARG_TEST_DEPS})
  endif()
endfunction()
