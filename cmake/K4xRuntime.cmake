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
# loads them without K4X_DIR), the rest (schemas, profiles,
# QuorvexVersion.h) as the kit folder k4x/, which the runtime finds above
# its own file.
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
