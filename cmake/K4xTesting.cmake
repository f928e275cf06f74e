# GoogleTest from its packaged sources (googletest), built with the
# project's compiler: the cross compiler for Windows, the host one natively.
set(K4X_GTEST_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${K4X_GTEST_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(t gtest gtest_main gmock gmock_main)
  if(TARGET ${t})
    target_compile_options(${t} PRIVATE -w)
  endif()
endforeach()

# Tests run where their binaries can run: natively, or on the x86-64
# Windows build under Wine (the toolchain's emulator). The i686 build only
# compiles them.
if(K4X_NATIVE OR CMAKE_CROSSCOMPILING_EMULATOR)
  set(K4X_RUN_TESTS ON)
else()
  set(K4X_RUN_TESTS OFF)
endif()

# k4x_add_gtest(NAME SOURCES ... [LIBS ...] [DISPLAY] [SOUND] [TIMEOUT s])
# One executable per module area. DISPLAY marks tests that use the shared
# X display (windows, captures, synthetic input), SOUND tests that play
# through the headless sound sink or record it: each kind runs one at a
# time.
function(k4x_add_gtest name)
  cmake_parse_arguments(A "DISPLAY;SOUND" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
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
    ENVIRONMENT "K4X_SOURCE_DIR=${CMAKE_SOURCE_DIR};K4X_DIST_DIR=${K4X_DIST_DIR}")
  set(locks "")
  if(A_DISPLAY)
    list(APPEND locks display)
  endif()
  if(A_SOUND)
    list(APPEND locks sound)
  endif()
  if(locks)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${locks}")
  endif()
endfunction()
