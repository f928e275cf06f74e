# Installed dependencies (Debian packages), never copied into the tree:
# zlib (libz-mingw-w64-dev), the LZMA SDK decoder sources (lzma-dev) and,
# for Windows, the system libraries the platform halves call.
add_library(k4x_dependencies INTERFACE)

set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
target_link_libraries(k4x_dependencies INTERFACE ZLIB::ZLIB)

# The LZMA decoder is shipped as sources; compile it from where the
# package installs them.
set(K4X_LZMA_DIR /usr/include/lzma CACHE PATH "LZMA SDK decoder sources")
if(NOT EXISTS ${K4X_LZMA_DIR}/LzmaDec.c)
  message(FATAL_ERROR "LzmaDec.c not found in ${K4X_LZMA_DIR} (install lzma-dev)")
endif()
add_library(k4x_lzmadec STATIC ${K4X_LZMA_DIR}/LzmaDec.c)
target_include_directories(k4x_lzmadec SYSTEM PUBLIC ${K4X_LZMA_DIR})
target_compile_options(k4x_lzmadec PRIVATE -w)
target_link_libraries(k4x_dependencies INTERFACE k4x_lzmadec)

if(WIN32)
  target_link_libraries(k4x_dependencies INTERFACE
    ddraw dinput dsound dxguid winmm ws2_32 dbghelp
    shell32 ole32 oleaut32 uuid strmiids advapi32 opengl32 gdi32 user32 kernel32)
endif()

# libjpeg-turbo (the remote-control link's encoder): built from Debian's
# source package by scripts/build-libjpeg-turbo (run by scripts/setup) into
# build/libjpeg-turbo/<i686|x86_64|native>, static only.
if(K4X_NATIVE)
  set(k4x_jpeg_variant native)
else()
  set(k4x_jpeg_variant ${CMAKE_SYSTEM_PROCESSOR})
endif()
set(K4X_JPEG_DIR ${CMAKE_SOURCE_DIR}/build/libjpeg-turbo/${k4x_jpeg_variant}
    CACHE PATH "libjpeg-turbo built for this architecture")
if(NOT EXISTS ${K4X_JPEG_DIR}/lib/libjpeg.a OR NOT EXISTS ${K4X_JPEG_DIR}/include/jpeglib.h)
  message(FATAL_ERROR "libjpeg-turbo not found in ${K4X_JPEG_DIR} (run scripts/setup)")
endif()
add_library(k4x_jpeg STATIC IMPORTED)
set_target_properties(k4x_jpeg PROPERTIES IMPORTED_LOCATION ${K4X_JPEG_DIR}/lib/libjpeg.a)
target_include_directories(k4x_jpeg SYSTEM INTERFACE ${K4X_JPEG_DIR}/include)
target_link_libraries(k4x_dependencies INTERFACE k4x_jpeg)
