# Writes a Ninja file that checks every source of the tree with one compiler, without code
# generation or links: cmake -DCOMMANDS=<compile_commands.json> -DOUT=<dir> -P syntax_check.cmake
#
# The clang pass only has to show that the tree compiles with clang; making objects and linking
# test binaries that nothing runs would double its cost. Each check leaves a stamp with a
# dependency file, so a second run checks only what changed.
cmake_minimum_required(VERSION 3.25)

file(READ ${COMMANDS} json)
string(JSON count LENGTH "${json}")
get_filename_component(commands_abs ${COMMANDS} ABSOLUTE)
get_filename_component(build_dir ${commands_abs} DIRECTORY)
file(MAKE_DIRECTORY ${OUT})

set(ninja "rule check\n  command = $cmd -MD -MF $out.d -MT $out && touch $out\n  deps = gcc\n  depfile = $out.d\n  description = check $src\n\n")
math(EXPR last "${count} - 1")
set(seen "")
foreach(i RANGE ${last})
  string(JSON file GET "${json}" ${i} file)
  string(JSON command GET "${json}" ${i} command)
  # Generated sources (embedded files, packed tables) are plain data compiled elsewhere.
  string(FIND "${file}" "${build_dir}/" in_build)
  if(in_build EQUAL 0)
    continue()
  endif()
  string(REGEX REPLACE " -o [^ ]+ -c " " -fsyntax-only " command "${command}")
  # Without the tests' precompiled header (never made here): each source has to include
  # what it uses.
  string(REGEX REPLACE " -Xclang -include-pch -Xclang [^ ]+" "" command "${command}")
  string(REGEX REPLACE " (-Xclang )?-include (-Xclang )?[^ ]+cmake_pch[^ ]*" "" command "${command}")
  string(REPLACE " -Winvalid-pch" "" command "${command}")
  # A source compiled by two targets with the same flags needs one check.
  string(SHA1 key "${command}")
  list(FIND seen ${key} found)
  if(NOT found EQUAL -1)
    continue()
  endif()
  list(APPEND seen ${key})
  string(REPLACE "$" "$$" command "${command}")
  get_filename_component(name ${file} NAME)
  string(APPEND ninja "build ${key}.stamp: check\n  cmd = ${command}\n  src = ${name}\n")
endforeach()

# Rewrite only when the content changes, so Ninja does not rebuild its own log needlessly.
set(target ${OUT}/build.ninja)
if(EXISTS ${target})
  file(READ ${target} old)
  if(old STREQUAL ninja)
    return()
  endif()
endif()
file(WRITE ${target} "${ninja}")
