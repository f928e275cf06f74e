# k4x_add_application(NAME SOURCES ... [VERSION_MAJOR n] [VERSION_MINOR n]
#                     [OUTPUT_DIRECTORY dir] [LIBS ...])
# Builds NAME.k86: a library exporting _QzMain and QzMain (the kit's entry),
# g_GameVersionMajor and g_GameVersionMinor, under exactly those names.
# The application provides k4xAppMain().
# The same file serves the simulator's own tree and the installed kit
# (find_package(K4x), K4xConfig.cmake): everything it needs lies beside it,
# and it links K4X_APP_LIBRARY, the kit's application library.
set(K4X_APP_DEF ${CMAKE_CURRENT_LIST_DIR}/k4xapp.def)
set(K4X_APP_VERSION_SRC ${CMAKE_CURRENT_LIST_DIR}/k4xapp_version.c)
set(K4X_CHECK_PE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/check_pe.cmake)
if(NOT DEFINED K4X_APP_LIBRARY)
  set(K4X_APP_LIBRARY k4xapp)
endif()

function(k4x_add_application name)
  cmake_parse_arguments(A "" "VERSION_MAJOR;VERSION_MINOR;OUTPUT_DIRECTORY" "SOURCES;LIBS" ${ARGN})
  if(NOT DEFINED A_VERSION_MAJOR)
    set(A_VERSION_MAJOR 4)
  endif()
  if(NOT DEFINED A_VERSION_MINOR)
    set(A_VERSION_MINOR 25)
  endif()
  add_library(${name} SHARED ${A_SOURCES} ${K4X_APP_VERSION_SRC} ${K4X_APP_DEF})
  target_compile_definitions(${name} PRIVATE
    K4X_APP_VERSION_MAJOR=${A_VERSION_MAJOR} K4X_APP_VERSION_MINOR=${A_VERSION_MINOR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} ${K4X_APP_LIBRARY})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".k86")
  if(A_OUTPUT_DIRECTORY)
    set_target_properties(${name} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${A_OUTPUT_DIRECTORY}
      LIBRARY_OUTPUT_DIRECTORY ${A_OUTPUT_DIRECTORY})
  endif()
  k4x_check_pe(${name} _QzMain QzMain g_GameVersionMajor g_GameVersionMinor)
endfunction()

# k4x_check_pe(TARGET EXPORT...): after linking, the file must be a PE of
# this build's machine type (PE32 i386 or PE32+ AMD64) exporting each name.
function(k4x_check_pe target)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(machine x86-64)
  else()
    set(machine i386)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:${target}> -DOBJDUMP=${CMAKE_OBJDUMP}
            -DMACHINE=${machine} "-DEXPORTS=${ARGN}" -P ${K4X_CHECK_PE_SCRIPT}
    VERBATIM)
endfunction()
