# Checks a linked PE file: machine type and exported names.
# -DFILE= -DOBJDUMP= -DMACHINE=(i386|x86-64) -DEXPORTS=a;b;c
file(READ ${FILE} dos HEX LIMIT 64)
string(SUBSTRING ${dos} 120 8 lfanew_hex)   # e_lfanew, bytes 60-63, little endian
string(SUBSTRING ${lfanew_hex} 0 2 b0)
string(SUBSTRING ${lfanew_hex} 2 2 b1)
math(EXPR lfanew "0x${b1}${b0}")
file(READ ${FILE} hdr HEX OFFSET ${lfanew} LIMIT 26)
string(SUBSTRING ${hdr} 0 8 sig)
string(SUBSTRING ${hdr} 8 4 mach)
string(SUBSTRING ${hdr} 48 4 magic)
if(NOT sig STREQUAL "50450000")
  message(FATAL_ERROR "${FILE}: not a PE file")
endif()
if(MACHINE STREQUAL "i386")
  set(want_mach 4c01)  # IMAGE_FILE_MACHINE_I386
  set(want_magic 0b01) # PE32
else()
  set(want_mach 6486)  # IMAGE_FILE_MACHINE_AMD64
  set(want_magic 0b02) # PE32+
endif()
if(NOT mach STREQUAL want_mach OR NOT magic STREQUAL want_magic)
  message(FATAL_ERROR "${FILE}: machine ${mach} magic ${magic}, expected ${want_mach} ${want_magic} (${MACHINE})")
endif()
if(EXPORTS)
  execute_process(COMMAND ${OBJDUMP} -p ${FILE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${FILE} failed")
  endif()
  # The export name table: lines "\t[ n] +base[ n] hint name".
  string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(.*)" names "${dump}")
  foreach(e ${EXPORTS})
    if(NOT names MATCHES "\\] ${e}\n")
      message(FATAL_ERROR "${FILE}: export '${e}' missing")
    endif()
  endforeach()
endif()
