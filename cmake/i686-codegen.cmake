# Code generation of the 32-bit x86 builds: the Windows programs as delivered (mingw-i686.cmake)
# and their check on i686 Linux under qemu-i386 (linux-i686.cmake). GCC's default for this
# processor (-march=pentiumpro -mfpmath=387) keeps intermediates in the 80-bit x87 registers, so
# that sigmas, fitted coefficients, cells and typed reals come out a unit in the last place apart
# from what the x86_64 build computes and the tests check. SSE2 arithmetic rounds every operation
# to its type, as x86_64 does; the programs then need a processor with SSE2 (Pentium 4, Athlon 64
# or later). The top CMakeLists.txt adds these as compile options of every C and C++ source, after
# CMAKE_<LANG>_FLAGS: a build folder gets them whatever its cache holds (the _INIT defaults count
# only at a folder's first configure).
set(TARQ_I686_CODEGEN -msse2 -mfpmath=sse)
