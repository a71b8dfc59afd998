# Settings shared by both mingw-w64 toolchains: compilers, search roots and a static run-time.
set(CMAKE_C_COMPILER ${TARQ_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TARQ_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TARQ_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TARQ_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Link libgcc, libstdc++ and winpthread statically so the programs need no mingw DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
