# Helpers shared by every library folder.

include(${CMAKE_CURRENT_LIST_DIR}/UnityBuild.cmake)

# tovani_library(name SOURCES ... DEPS ...): one static library per folder.
function(tovani_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;LINUX_SOURCES" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES} ${A_LINUX_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
  tovani_linux_sources(${A_LINUX_SOURCES})
  tovani_unity_build(${name} ${A_SOURCES})
endfunction()

# Sources that include Linux library headers which test _WIN32 (ICU, libjpeg,
# GoogleTest) are compiled as Linux code: they must include no Windows header
# and expose plain functions to the rest.
function(tovani_linux_sources)
  if(ARGN)
    set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
      PROPERTIES COMPILE_OPTIONS "-U_WIN32;-U_WIN64;-UWIN32;-UWIN64" SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# The linker writes NAME.exe and NAME.exe.so: naming the output NAME.exe
# lets the build see an executable is up to date instead of linking it again
# at every build. Run it as wine <output>.so.
function(tovani_exe_suffix name)
  set_target_properties(${name} PROPERTIES SUFFIX ".exe")
endfunction()

# The environment of the test commands: the tests' Wine prefix, and of
# Wine's messages only its display diagnostics, which say why a window could
# not be made (no display, a desktop process that was not ready).
set(TOVANI_TEST_ENVIRONMENT "WINEPREFIX=${TOVANI_WINEPREFIX};WINEDEBUG=-all,err+winediag;WINEDLLOVERRIDES=mscoree=\\;mshtml=")

# Every test command runs in a test slot of its own (display and Wine prefix,
# see scripts/testslot.sh), so that test executables can run side by side.
set(TOVANI_TEST_SLOT bash ${CMAKE_SOURCE_DIR}/scripts/testslot.sh)
# A test's bounds follow its progress: the tests' waits and the test slot
# count only the time in which the test's programs were not kept waiting
# for a processor (scripts/workclock.sh), so that a machine loaded on every
# processor makes a test slow, not failed. CTest's timeout, in seconds of
# the wall clock, is only the last resort above them, for a test that
# somehow escapes them: at a load of 50 on 8 processors a part of the
# program's tests took 35 minutes, so it is set well above that.
set(TOVANI_TEST_TIMEOUT 14400)
# The longest test executables start first when tests run side by side
# (CTest's own timings exist only after a first run, and a clean clone has
# none): a long one started last ran on alone after the others had ended.
set(TOVANI_LONG_TESTS cxeditors_tests app_tests script_tests reportengine_tests dbgrid_tests)
# Test executables whose tests are run as several CTest entries (parts), so
# that the parts run side by side: test executable, number of parts.
# The test executable deals each part its tests (TestMain.cpp). The program's
# tests start the program again and again: at a load of 40 on eight
# processors a fifth of them ran past an entry's 1,200 s. A part holds at
# most one of the longest tests of its executable (the editors' largest
# pictures, the script engine's memory bounds). The program's 31 tests that
# drive it as a user does took 100-540 s each at a load of 35: in eight
# parts, one part's four took 1,160 s and another's ran past 1,200 s; in
# sixteen the longest part of those times is 720 s.
set(TOVANI_TEST_PARTS app_tests 16 reportengine_tests 3 dbgrid_tests 2 cxeditors_tests 3 script_tests 3)

# tovani_test(name SOURCES ... DEPS ...): one test executable per library,
# run under Wine through CTest: as the CTest entry NAME, or as the entries
# NAME_part1 ... NAME_partN when it is run in parts (TOVANI_TEST_PARTS).
# Set properties of the entries with tovani_test_properties.
function(tovani_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT TOVANI_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  tovani_exe_suffix(${name})
  target_link_libraries(${name} PRIVATE ${A_DEPS} tovani_gtest_main)
  tovani_unity_build(${name} ${A_SOURCES})
  # The test sources themselves are compiled with light optimisation: they
  # do little work of their own (the libraries they test keep -O2), and -Og
  # compiles them a third faster, which is most of a cold build's test part.
  target_compile_options(${name} PRIVATE -Og)
  target_link_options(${name} PRIVATE -mconsole -municode)
  tovani_path_constants(${name} TOVANI_TEST_BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}
                                 TOVANI_SHARED_TESTDATA ${TOVANI_SHARED_TESTDATA})
  set(parts 1)
  list(FIND TOVANI_TEST_PARTS ${name} at)
  if(at GREATER -1)
    math(EXPR at "${at} + 1")
    list(GET TOVANI_TEST_PARTS ${at} parts)
  endif()
  set(entries)
  if(parts GREATER 1)
    math(EXPR last "${parts} - 1")
    foreach(i RANGE ${last})
      math(EXPR n "${i} + 1")
      add_test(NAME ${name}_part${n}
               COMMAND ${TOVANI_TEST_SLOT} wine $<TARGET_FILE:${name}>.so --tovani_part=${n}/${parts}
               WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      list(APPEND entries ${name}_part${n})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${TOVANI_TEST_SLOT} wine $<TARGET_FILE:${name}>.so
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set(entries ${name})
  endif()
  set_property(GLOBAL PROPERTY TOVANI_TEST_ENTRIES_${name} ${entries})
  set_tests_properties(${entries} PROPERTIES
    ENVIRONMENT "${TOVANI_TEST_ENVIRONMENT}"
    TIMEOUT ${TOVANI_TEST_TIMEOUT})
  list(FIND TOVANI_LONG_TESTS ${name} long)
  if(long GREATER -1)
    math(EXPR cost "1000 - 100 * ${long}")
    tovani_test_properties(${name} COST ${cost})
  endif()
endfunction()

# tovani_path_constants(target NAME PATH ...): the C++ expression NAME in
# the target's sources is the text PATH (a folder of the clone or the build
# folder). The paths are compiled into one generated source of the target's
# own, not given to every compile: the other compile commands then name no
# absolute path, and clones and build folders share the compiler cache.
function(tovani_path_constants target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_paths)
  set(header "// Generated by tovani_path_constants; do not edit.\n#pragma once\n")
  set(body "// Generated by tovani_path_constants; do not edit.\n")
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args name path)
    string(APPEND header "const char* TovaniPath_${name}();\n")
    string(APPEND body "const char* TovaniPath_${name}() { return \"${path}\"; }\n")
    target_compile_definitions(${target} PRIVATE "${name}=TovaniPath_${name}()")
  endwhile()
  file(WRITE ${dir}/PathConstants.h.new "${header}")
  configure_file(${dir}/PathConstants.h.new ${dir}/PathConstants.h COPYONLY)
  file(WRITE ${dir}/PathConstants.cpp.new "${body}")
  configure_file(${dir}/PathConstants.cpp.new ${dir}/PathConstants.cpp COPYONLY)
  target_sources(${target} PRIVATE ${dir}/PathConstants.cpp)
  set_source_files_properties(${dir}/PathConstants.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${dir}/PathConstants.h>")
endfunction()

# tovani_test_properties(name PROP VALUE ...): sets properties of every CTest
# entry of the test executable NAME (a value is one word: list values such as
# ENVIRONMENT lose their quoting on the way).
function(tovani_test_properties name)
  get_property(entries GLOBAL PROPERTY TOVANI_TEST_ENTRIES_${name})
  if(NOT entries)
    message(FATAL_ERROR "tovani_test_properties: no test executable ${name}")
  endif()
  set_tests_properties(${entries} PROPERTIES ${ARGN})
endfunction()

# tovani_program(name SOURCES ... DEPS ...): a GUI program.
function(tovani_program name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  tovani_exe_suffix(${name})
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  target_link_options(${name} PRIVATE -mwindows -municode)
endfunction()

# tovani_unmanaged_windows(test): the test's windows are unmanaged. Under
# Xvfb there is no window manager, and Wine would wait for one whenever a
# managed top-level window is hidden.
function(tovani_unmanaged_windows name)
  if(NOT TARGET ${name})
    return()
  endif()
  add_test(NAME ${name}_unmanaged_windows
           COMMAND ${TOVANI_TEST_SLOT} --each wine reg add "HKCU\\Software\\Wine\\AppDefaults\\${name}.exe\\X11 Driver" /v Managed /d N /f)
  set_tests_properties(${name}_unmanaged_windows PROPERTIES
    ENVIRONMENT "${TOVANI_TEST_ENVIRONMENT}"
    FIXTURES_SETUP ${name}_windows)
  tovani_test_properties(${name} FIXTURES_REQUIRED ${name}_windows)
endfunction()
