# GoogleTest from its packaged sources (googletest), built with the
# project's compiler: the cross compiler for Windows, the host one natively.
set(K4X_GTEST_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${K4X_GTEST_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# The Windows test programs are compiled for speed of building: they are
# most of the build's sources, and what they test (the product's code) keeps
# the build type's optimisation.
set(K4X_TEST_COMPILE_OPTIONS "")
if(WIN32)
  set(K4X_TEST_COMPILE_OPTIONS -Og -g1)
endif()
foreach(t gtest gtest_main gmock gmock_main)
  if(TARGET ${t})
    target_compile_options(${t} PRIVATE -w ${K4X_TEST_COMPILE_OPTIONS})
  endif()
endforeach()

# Tests run where their binaries can run: natively, or on the x86-64
# Windows build under Wine (the toolchain's emulator). The i686 build
# builds none of them (see the top-level CMakeLists.txt).
if(K4X_NATIVE OR CMAKE_CROSSCOMPILING_EMULATOR)
  set(K4X_RUN_TESTS ON)
else()
  set(K4X_RUN_TESTS OFF)
endif()

# k4x_test_needs(TEST [DISPLAY] [SOUND] [PORT n] [LOCKS name...])
# DISPLAY: the test needs a display of its own (windows, captures,
# synthetic input): it takes one of the headless environment's display
# slots (the CTest resource "display"; scripts/env.sh moves it there), or,
# run without them, waits for the one display (scripts/wine-run). SOUND:
# it plays through the headless sound sink or records it, one such test at
# a time. PORT: it listens on that fixed loopback port, which every run on
# the machine shares: its Wine programs wait for the port's lock file
# (scripts/wine-run), whichever checkout or test run holds it. LOCKS: other
# things it must have alone.
function(k4x_test_needs test)
  cmake_parse_arguments(A "DISPLAY;SOUND" "PORT" "LOCKS" ${ARGN})
  set(locks ${A_LOCKS})
  if(A_PORT)
    list(APPEND locks port_${A_PORT})
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT K4X_NEEDS_PORT=${A_PORT})
  endif()
  if(A_SOUND)
    list(APPEND locks sound)
  endif()
  if(locks)
    set_property(TEST ${test} APPEND PROPERTY RESOURCE_LOCK ${locks})
  endif()
  if(A_DISPLAY)
    set_property(TEST ${test} PROPERTY RESOURCE_GROUPS display:1)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT K4X_NEEDS_DISPLAY=1)
  endif()
endfunction()

# k4x_add_gtest(NAME SOURCES ... [LIBS ...] [DISPLAY] [SOUND] [PORT n] [LOCKS ...] [TIMEOUT s])
# One executable per module area; DISPLAY, SOUND, PORT and LOCKS as for
# k4x_test_needs. TIMEOUT bounds the test and each Wine program it runs.
function(k4x_add_gtest name)
  cmake_parse_arguments(A "DISPLAY;SOUND" "TIMEOUT;PORT" "SOURCES;LIBS;LOCKS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${K4X_TEST_COMPILE_OPTIONS})
  target_link_libraries(${name} PRIVATE ${A_LIBS} gmock gtest_main)
  if(WIN32)
    target_link_options(${name} PRIVATE -mconsole)
  endif()
  if(NOT K4X_RUN_TESTS)
    return()
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_property(GLOBAL APPEND PROPERTY K4X_TESTS ${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "K4X_SOURCE_DIR=${CMAKE_SOURCE_DIR};K4X_DIST_DIR=${K4X_DIST_DIR};K4X_RUN_TIMEOUT=${A_TIMEOUT}")
  set(needs "")
  if(A_DISPLAY)
    list(APPEND needs DISPLAY)
  endif()
  if(A_SOUND)
    list(APPEND needs SOUND)
  endif()
  if(A_PORT)
    list(APPEND needs PORT ${A_PORT})
  endif()
  k4x_test_needs(${name} ${needs} LOCKS ${A_LOCKS})
endfunction()
