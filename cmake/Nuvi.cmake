# Build conventions shared by every folder of the tree.

option(NUVI_PCH "Precompile the headers every test source includes" ON)

find_program(NUVI_CCACHE ccache)
if(NUVI_CCACHE)
  # The sources built with the tests' precompiled header are cached only with these.
  set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros ${NUVI_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros ${NUVI_CCACHE})
endif()

# lld links as fast as mold here, and mold 1.10 can misplace the read-only-after-relocation
# segment behind a one-byte thread-local block, which leaves a binary that cannot start.
find_program(NUVI_LLD ld.lld)
if(NUVI_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Thin archives: a library names its objects in place instead of holding a second copy of
# them, gigabytes less disk in a sanitizer build.
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
endforeach()

# Optimised builds leave out the functions and data nothing reaches: the program's code is
# about 6% smaller, and so are the pages of it a running window maps.
if(NOT NUVI_SANITIZE AND NOT NUVI_FUZZ)
  set(NUVI_OPTIMISED $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
  add_compile_options($<${NUVI_OPTIMISED}:-ffunction-sections> $<${NUVI_OPTIMISED}:-fdata-sections>)
  add_link_options($<${NUVI_OPTIMISED}:-Wl,--gc-sections>)
  # The code the compiler marks cold (error paths split off functions) and the start-up code
  # are kept apart from the rest, so the pages a running window touches hold less of them:
  # about 2 MB less of the program resident.
  add_link_options($<${NUVI_OPTIMISED}:-Wl,-z,keep-text-section-prefix>)
endif()

if(NUVI_SANITIZE)
  # gcc's undefined group leaves out float-to-integer casts out of range, which sizes read
  # from outside files reach.
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined,float-cast-overflow)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
  # The sanitizers' per-source tables of globals and checks make the app's test binary about
  # 700 MB of data. Position-dependent, that data needs no relocation at start: it stays
  # clean pages of the file, shared by the tests running at once, and each test process
  # starts in half the time with a third less memory.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()

if(NUVI_FUZZ)
  # Coverage feedback for libFuzzer from every library, not only the target's own file.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

set(NUVI_WARNINGS -Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # gcc 12 reports string concatenation as overlapping or out-of-bounds copies at -O2 and
  # above (known false positives of that release).
  list(APPEND NUVI_WARNINGS -Wno-restrict -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
endif()
if(NUVI_WERROR)
  list(APPEND NUVI_WARNINGS -Werror)
endif()

set(NUVI_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed.cmake)

# One precompiled header for every test binary: GoogleTest and the standard headers that test
# sources and the headers they test include are parsed once per build instead of once per
# source (about an eighth of a test source's sanitizer build). Named by angle brackets only, so
# that the header made in any checkout is the same for the compiler cache. The clang check
# compiles each source without it, so a source that lacks an include still fails there.
set(NUVI_TEST_PCH_HEADERS
  <gmock/gmock.h> <gtest/gtest.h>
  <algorithm> <any> <array> <atomic> <chrono> <cmath> <condition_variable> <cstdint> <cstring>
  <deque> <expected> <filesystem> <fstream> <functional> <iomanip> <iostream> <limits> <map>
  <memory> <mutex> <numeric> <optional> <random> <set> <span> <sstream> <string> <string_view>
  <thread> <tuple> <unordered_map> <unordered_set> <variant> <vector>)
function(nuvi_test_pch target)
  if(NOT NUVI_PCH)
    return()
  endif()
  if(NOT TARGET nuvi_test_pch)
    add_library(nuvi_test_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/test_pch.cc)
    # The flags every test source gets from its libraries and GoogleTest, or the header is refused.
    target_link_libraries(nuvi_test_pch PRIVATE base GTest::gmock GTest::gtest)
    target_precompile_headers(nuvi_test_pch PRIVATE ${NUVI_TEST_PCH_HEADERS})
  endif()
  target_precompile_headers(${target} REUSE_FROM nuvi_test_pch)
endfunction()

# nuvi_test_folder(<test target> <folder>)
#
# The folder CTest runs the tests of <target> in. The binary's main changes to it when the
# binary is started by hand from elsewhere, so fixtures named by relative paths are found.
function(nuvi_test_folder target folder)
  set(src ${CMAKE_CURRENT_BINARY_DIR}/${target}_folder.cc)
  file(CONFIGURE OUTPUT ${src} CONTENT
    "// Made by the build: the folder the tests run in.\nextern \"C\" const char* const nuvi_test_folder;\nconst char* const nuvi_test_folder = \"${folder}\";\n")
  target_sources(${target} PRIVATE ${src})
endfunction()

# nuvi_package(<target> [DEPS <targets...>] [TEST_DEPS <targets...>] [SOURCES <extra...>])
#
# Makes the folder's static library from every *.cc beside it that is not a *_test.cc,
# and, when tests exist, one test binary <target>_test discovered by CTest.
function(nuvi_package target)
  cmake_parse_arguments(P "" "" "DEPS;TEST_DEPS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cc)
  if(tests)
    list(REMOVE_ITEM srcs ${tests})
  endif()
  list(APPEND srcs ${P_SOURCES})
  if(srcs)
    add_library(${target} STATIC ${srcs})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR})
  if(srcs)
    target_compile_options(${target} PRIVATE ${NUVI_WARNINGS})
  endif()
  if(P_DEPS)
    target_link_libraries(${target} ${scope} ${P_DEPS})
  endif()
  if(tests)
    add_executable(${target}_test ${tests})
    target_compile_options(${target}_test PRIVATE ${NUVI_WARNINGS})
    target_link_libraries(${target}_test PRIVATE ${target} ${P_TEST_DEPS} GTest::gmock base_testmain)
    nuvi_test_pch(${target}_test)
    nuvi_test_folder(${target}_test ${CMAKE_CURRENT_SOURCE_DIR})
    gtest_discover_tests(${target}_test
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
      DISCOVERY_TIMEOUT 60
      DISCOVERY_MODE PRE_TEST
      PROPERTIES TIMEOUT 300)
  endif()
endfunction()

# add_embedded_files(<target> SYMBOL <ns::Function> BASE <dir> FILES <files...>)
#
# Compiles the files into <target> as a read-only file view: the generated source defines
# `const base::embed::FS& <ns::Function>()`, with each file under its path relative to BASE.
function(add_embedded_files target)
  cmake_parse_arguments(E "" "SYMBOL;BASE" "FILES" ${ARGN})
  if(NOT E_BASE)
    set(E_BASE ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  string(REPLACE "::" "_" stem "${E_SYMBOL}")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embed_${stem}.cc)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/embed_${stem}.files)
  set(abs_files)
  foreach(f ${E_FILES})
    get_filename_component(a ${f} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND abs_files ${a})
  endforeach()
  string(REPLACE ";" "\n" list_text "${abs_files}")
  file(GENERATE OUTPUT ${list_file} CONTENT "${list_text}\n")
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DSYMBOL=${E_SYMBOL} -DBASE=${E_BASE} -DLIST=${list_file} -DOUT=${out}
            -P ${NUVI_EMBED_SCRIPT}
    DEPENDS ${abs_files} ${NUVI_EMBED_SCRIPT} ${list_file}
    COMMENT "Embedding files for ${E_SYMBOL}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  target_link_libraries(${target} PUBLIC base)
endfunction()

# Adds every folder below <dir> that holds a CMakeLists.txt, in name order. Folders nest:
# a package folder adds its own sub-packages the same way.
function(nuvi_add_subdirectories dir)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
