# Cross-compile for x86_64 Windows with the posix-thread mingw-w64 GCC: the
# simulator, or an application with the installed kit.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(K4X_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${K4X_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${K4X_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER  ${K4X_TRIPLET}-windres)
set(CMAKE_OBJDUMP      ${K4X_TRIPLET}-objdump)
set(CMAKE_FIND_ROOT_PATH /usr/${K4X_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# No MinGW runtime DLLs at run time.
set(CMAKE_EXE_LINKER_FLAGS_INIT    "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# In the simulator's tree its programs run under wine64; the copy in an
# installed kit has no such script.
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
endif()
