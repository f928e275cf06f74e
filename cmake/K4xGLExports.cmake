# k4x_gl_exports_def(OUTPUT file PREFIX egl|gl [DECORATED] [CLASS es1|es2]
#                    [OMIT name...] [EXTRA export=internal:words ...]
#                    [NAMES variable] [INTERNAL_PREFIX prefix])
# Writes a .def file that exports the functions of the GL function list
# (include/k4x/k4x_gl_functions.h) whose names start with PREFIX, each
# implemented by the standard-call function of the same name: under its
# plain name, or with DECORATED only as "_<name>@<bytes>" (the names a
# loader tries after the plain one). CLASS keeps only the functions an
# OpenGL ES 1.x mode (es1) or the 2.0 mode (es2) resolves. OMIT leaves functions out; EXTRA adds
# exports of other functions (words: their argument words); NAMES receives the exported names;
# INTERNAL_PREFIX names the implementing functions <prefix><name>. On i386 the
# internal names carry the standard-call decoration "<name>@<bytes>".
set(K4X_GL_FUNCTION_LIST ${CMAKE_SOURCE_DIR}/include/k4x/k4x_gl_functions.h)

function(k4x_gl_exports_def)
  cmake_parse_arguments(A "DECORATED" "OUTPUT;PREFIX;CLASS;NAMES;INTERNAL_PREFIX" "OMIT;EXTRA" ${ARGN})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${K4X_GL_FUNCTION_LIST})
  # Only the leading fields of each entry: the lines end in backslashes,
  # which a CMake list would take for escapes.
  file(READ ${K4X_GL_FUNCTION_LIST} list)
  string(REGEX MATCHALL "\n *K4X_GL_FN\\( *[0-9]+, *[A-Za-z0-9_]+, *[0-9]+, *[01], *[0-9]+," entries
         "${list}")
  string(REGEX MATCH "#define K4X_GL_FUNCTION_COUNT ([0-9]+)" m "${list}")
  list(LENGTH entries count)
  if(NOT count EQUAL CMAKE_MATCH_1)
    message(FATAL_ERROR "GL function list: ${count} entries read, not ${CMAKE_MATCH_1}")
  endif()
  set(text "EXPORTS\n")
  set(exported_names)
  foreach(line ${entries})
    string(REGEX MATCH "K4X_GL_FN\\( *[0-9]+, *([A-Za-z0-9_]+), *([0-9]+), *[01], *([0-9]+)," m "${line}")
    set(name ${CMAKE_MATCH_1})
    set(mask ${CMAKE_MATCH_2})
    set(words ${CMAKE_MATCH_3})
    if(A_CLASS STREQUAL "es1")
      math(EXPR offered "${mask} & 7")
    elseif(A_CLASS STREQUAL "es2")
      math(EXPR offered "${mask} & 8")
    else()
      set(offered 1)
    endif()
    string(FIND "${name}" "${A_PREFIX}" at)
    list(FIND A_OMIT ${name} omitted)
    if(at EQUAL 0 AND omitted EQUAL -1 AND NOT offered EQUAL 0)
      math(EXPR bytes "${words} * 4")
      if(A_DECORATED)
        set(exported "_${name}@${bytes}")
      else()
        set(exported ${name})
      endif()
      _k4x_gl_def_line(${exported} ${A_INTERNAL_PREFIX}${name} ${words} line)
      list(APPEND exported_names ${exported})
      string(APPEND text "${line}")
    endif()
  endforeach()
  foreach(extra ${A_EXTRA})
    if(NOT extra MATCHES "^([^=]+)=([A-Za-z0-9_]+):([0-9]+)$")
      message(FATAL_ERROR "k4x_gl_exports_def: EXTRA ${extra} is not export=internal:words")
    endif()
    _k4x_gl_def_line(${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} line)
    string(APPEND text "${line}")
  endforeach()
  file(GENERATE OUTPUT ${A_OUTPUT} CONTENT "${text}")
  if(A_NAMES)
    set(${A_NAMES} ${exported_names} PARENT_SCOPE)
  endif()
endfunction()

function(_k4x_gl_def_line exported internal words out)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    math(EXPR bytes "${words} * 4")
    set(internal "${internal}@${bytes}")
  endif()
  set(${out} "    ${exported} = ${internal}\n" PARENT_SCOPE)
endfunction()
