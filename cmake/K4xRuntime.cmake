# The runtime library QuorvexSystem.dll: every module, exported by a .def
# file so that Main (and k4xExtGet) carry exactly those names on i686 too.
add_library(k4x_runtime SHARED ${CMAKE_SOURCE_DIR}/bellweir/windows/QuorvexSystem.def)
target_link_libraries(k4x_runtime PRIVATE k4x_modules)
set_target_properties(k4x_runtime PROPERTIES OUTPUT_NAME QuorvexSystem PREFIX ""
  LINKER_LANGUAGE CXX)
file(GLOB k4x_runtime_rc CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bellweir/windows/*.rc
                                           ${CMAKE_SOURCE_DIR}/qzloader/win32/*.rc)
if(k4x_runtime_rc)
  target_sources(k4x_runtime PRIVATE ${k4x_runtime_rc})
endif()
k4x_deliverable(k4x_runtime)
k4x_check_pe(k4x_runtime Main k4xExtGet)

# The kit beside the runtime library: k4x.vfg where the loader looks for it
# first, the skins in emulator/skins/ beside the library (where the window
# loads them without K4X_DIR), the rest as the kit folder k4x/, which the
# runtime finds above its own file by k4x/h/QuorvexVersion.h: the schemas
# and profiles (emulator/), the application headers (h/), the application
# library (lib/) and the CMake package that builds applications with them
# (cmake/). The source tree's k4x/ has no h/, so a runtime run from a build
# inside the tree never takes the source tree's kit for its own.
k4x_deliver_file(${CMAKE_SOURCE_DIR}/k4x/k4x.vfg k4x.vfg)
file(GLOB_RECURSE k4x_kit_files RELATIVE ${CMAKE_SOURCE_DIR}/k4x CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/k4x/*)
list(REMOVE_ITEM k4x_kit_files k4x.vfg)
foreach(f ${k4x_kit_files})
  if(f MATCHES "^emulator/skins/")
    k4x_deliver_file(${CMAKE_SOURCE_DIR}/k4x/${f} ${f})
  else()
    k4x_deliver_file(${CMAKE_SOURCE_DIR}/k4x/${f} k4x/${f})
  endif()
endforeach()
file(GLOB_RECURSE k4x_kit_headers RELATIVE ${CMAKE_SOURCE_DIR}/include CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/include/*.h)
foreach(f ${k4x_kit_headers})
  k4x_deliver_file(${CMAKE_SOURCE_DIR}/include/${f} k4x/h/${f})
endforeach()
set_target_properties(k4xapp PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${K4X_DIST_DIR}/k4x/lib)
set_property(GLOBAL APPEND PROPERTY K4X_DIST_FILES "k4x/lib/$<TARGET_FILE_NAME:k4xapp>")
set_property(GLOBAL APPEND PROPERTY K4X_DIST_TARGETS k4xapp)
foreach(f K4xApplication.cmake check_pe.cmake k4xapp.def k4xapp_version.c
          toolchain-i686.cmake toolchain-x86_64.cmake)
  k4x_deliver_file(${CMAKE_SOURCE_DIR}/cmake/${f} k4x/cmake/${f})
endforeach()
set(K4X_APP_LIBRARY_FILE ${CMAKE_STATIC_LIBRARY_PREFIX}k4xapp${CMAKE_STATIC_LIBRARY_SUFFIX})
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(K4X_KIT_ARCH x86_64)
else()
  set(K4X_KIT_ARCH i686)
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/K4xConfig.cmake.in ${K4X_DIST_DIR}/k4x/cmake/K4xConfig.cmake @ONLY)
file(STRINGS ${CMAKE_SOURCE_DIR}/include/QuorvexVersion.h k4x_kit_version
     REGEX "define QUORVEX_VERSION_STRING +\"[0-9.]+")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" k4x_kit_version "${k4x_kit_version}")
set(K4X_KIT_VERSION ${k4x_kit_version})
string(REGEX MATCH "^[0-9]+" K4X_KIT_MAJOR "${k4x_kit_version}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/K4xConfigVersion.cmake.in ${K4X_DIST_DIR}/k4x/cmake/K4xConfigVersion.cmake
  @ONLY)
set_property(GLOBAL APPEND PROPERTY K4X_DIST_FILES k4x/cmake/K4xConfig.cmake k4x/cmake/K4xConfigVersion.cmake)
