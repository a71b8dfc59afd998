# Cross toolchain for the 32-bit Windows deliverable (mingw-w64, POSIX threads); built and linked
# here, and checked on i686 Linux with the same code generation (linux-i686.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TARQ_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/i686-codegen.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
