# Compiler settings shared by every target of the project.
add_compile_options(-Wall -Wextra)
if(K4X_WERROR)
  add_compile_options(-Werror)
endif()
if(WIN32)
  # Keep windows.h lean; winsock2.h is included before it where needed.
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
endif()
include_directories(${CMAKE_SOURCE_DIR}/include)

# The generic modules see the generic halves' headers (and the seam headers
# beside them), the extensions' generic front ends and the shared internal
# ones, never a platform half's: a generic file that includes a Windows-half
# header does not compile.
add_library(k4x_generic_headers INTERFACE)
target_include_directories(k4x_generic_headers INTERFACE
  ${CMAKE_SOURCE_DIR}/bellweir/h_internal
  ${CMAKE_SOURCE_DIR}/bellweir/generic
  ${CMAKE_SOURCE_DIR}/modules/qzcore
  ${CMAKE_SOURCE_DIR}/bellweir_libs/qzstdlib
  ${CMAKE_SOURCE_DIR}/qzloader/generic
  ${CMAKE_SOURCE_DIR}/bellweir/extensions
  ${CMAKE_SOURCE_DIR}/tools/quorvex_remote/src/client)

# The platform halves, the runtime and the tests see every module's headers.
add_library(k4x_modules_headers INTERFACE)
target_link_libraries(k4x_modules_headers INTERFACE k4x_generic_headers)
target_include_directories(k4x_modules_headers INTERFACE
  ${CMAKE_SOURCE_DIR}/bellweir/windows
  ${CMAKE_SOURCE_DIR}/qzloader/win32)

# k4x_module(NAME DIR [PLATFORM]): one static library of every C/C++ source
# in DIR. A PLATFORM module (a platform half) sees every module's headers; the
# others only the generic ones. Modules call each other in both directions (a
# generic half and its platform half), so they are linked as one rescanned
# group: k4x_modules.
set_property(GLOBAL PROPERTY K4X_MODULES "")
function(k4x_module name dir)
  cmake_parse_arguments(A "PLATFORM" "" "" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    if(A_PLATFORM)
      target_link_libraries(${name} PUBLIC k4x_modules_headers k4x_dependencies)
    else()
      target_link_libraries(${name} PUBLIC k4x_generic_headers k4x_dependencies)
    endif()
    set_property(GLOBAL APPEND PROPERTY K4X_MODULES ${name})
  endif()
endfunction()

function(k4x_link_modules)
  get_property(mods GLOBAL PROPERTY K4X_MODULES)
  add_library(k4x_modules INTERFACE)
  if(K4X_NATIVE)
    # Natively only the generic halves (and the null half) exist.
    target_link_libraries(k4x_modules INTERFACE k4x_generic_headers)
  else()
    target_link_libraries(k4x_modules INTERFACE k4x_modules_headers)
  endif()
  if(mods)
    target_link_libraries(k4x_modules INTERFACE "$<LINK_GROUP:RESCAN,${mods}>")
  endif()
  target_link_libraries(k4x_modules INTERFACE k4x_dependencies)
endfunction()

# k4x_deliverable(TARGET): TARGET's file goes into the deliverables' folder.
# K4X_DIST_FILES lists what that folder holds (relative paths), the one list
# its layout test checks the folder against.
set_property(GLOBAL PROPERTY K4X_DIST_FILES "")
# K4X_DIST_TARGETS: the targets that build files of that folder, which the
# target k4x_deliverables builds.
set_property(GLOBAL PROPERTY K4X_DIST_TARGETS "")
#
# Its sections start on page boundaries in the file, so that the loader
# maps them instead of reading them: with the debug information the
# runtime library holds 9 MB, which Wine otherwise reads whole at every
# start (about 80 ms here).
function(k4x_deliverable target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${K4X_DIST_DIR}
    LIBRARY_OUTPUT_DIRECTORY ${K4X_DIST_DIR})
  if(WIN32)
    target_link_options(${target} PRIVATE -Wl,--file-alignment,0x1000)
  endif()
  set_property(GLOBAL APPEND PROPERTY K4X_DIST_FILES "$<TARGET_FILE_NAME:${target}>")
  set_property(GLOBAL APPEND PROPERTY K4X_DIST_TARGETS ${target})
endfunction()

# k4x_deliver_file(SOURCE RELATIVE): a copy of SOURCE at RELATIVE in the
# deliverables' folder.
function(k4x_deliver_file source relative)
  configure_file(${source} ${K4X_DIST_DIR}/${relative} COPYONLY)
  set_property(GLOBAL APPEND PROPERTY K4X_DIST_FILES "${relative}")
endfunction()

# k4x_install_deliverables(): `cmake --install` copies the deliverables'
# folder, file by file from the one list, to the install prefix: the
# simulator and the kit an application outside the tree builds with. A
# folder that lacks a file (a build of some targets only) is refused before
# anything is copied: never half a kit. The target k4x_deliverables builds
# the whole folder.
function(k4x_install_deliverables)
  get_property(targets GLOBAL PROPERTY K4X_DIST_TARGETS)
  add_custom_target(k4x_deliverables)
  add_dependencies(k4x_deliverables ${targets})
  get_property(files GLOBAL PROPERTY K4X_DIST_FILES)
  set(check "set(k4x_missing \"\")\n")
  foreach(f ${files})
    string(APPEND check "if(NOT EXISTS \"${K4X_DIST_DIR}/${f}\")\n  list(APPEND k4x_missing \"${f}\")\nendif()\n")
  endforeach()
  string(APPEND check "if(k4x_missing)\n  list(JOIN k4x_missing \", \" k4x_missing)\n"
         "  message(FATAL_ERROR \"${K4X_DIST_DIR} is not built whole (missing: \${k4x_missing}); nothing was \"\n"
         "    \"installed. Build it first: cmake --build ${CMAKE_BINARY_DIR} --target k4x_deliverables\")\n"
         "endif()\n")
  install(CODE "${check}")
  foreach(f ${files})
    get_filename_component(dir "${f}" DIRECTORY)
    if(dir STREQUAL "")
      set(dir .)
    endif()
    install(FILES "${K4X_DIST_DIR}/${f}" DESTINATION "${dir}")
  endforeach()
endfunction()
