# Code generation of the 32-bit x86 builds: the Windows programs as delivered (mingw-i686.cmake)
# and their check on i686 Linux under qemu-i386 (linux-i686.cmake). GCC's default for this
# processor (-march=pentiumpro -mfpmath=387) keeps intermediates in the 80-bit x87 registers, so
# that sigmas, fitted coefficients, cells and typed reals come out a unit in the last place apart
# from what the x86_64 build computes and the tests check. SSE2 arithmetic rounds every operation
# to its type, as x86_64 does; the programs then need a processor with SSE2 (Pentium 4, Athlon 64
# or later).
set(TARQ_I686_CODEGEN "-msse2 -mfpmath=sse")
set(CMAKE_C_FLAGS_INIT "${TARQ_I686_CODEGEN}")
set(CMAKE_CXX_FLAGS_INIT "${TARQ_I686_CODEGEN}")
