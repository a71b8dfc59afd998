# GoogleTest for the test folders: Debian's packaged build natively, built from Debian's
# sources (/usr/src/googletest) for the Windows cross build.
include(GoogleTest)
if(CMAKE_CROSSCOMPILING)
  if(NOT TARGET gtest)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    # Its headers are included as system headers and its own warnings never stop the build.
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    set_target_properties(gtest gtest_main PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
  endif()
  set(TARQ_GTEST_LIBS gtest gtest_main)
else()
  find_package(GTest REQUIRED)
  set(TARQ_GTEST_LIBS GTest::gtest GTest::gtest_main)
endif()

set(TARQ_TEST_DATA ${CMAKE_SOURCE_DIR}/tests/data)

# Windows test programs run under Wine through a wrapper that knows this build's prefix.
if(CMAKE_CROSSCOMPILING AND WIN32)
  set(TARQ_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
endif()

# Every CTest test has a time limit, so that a fault that makes a program wait (for input, for a
# lock) fails that test instead of stalling the run. The limits leave room for a loaded machine and
# the sanitizer builds: a natively run GoogleTest case gets TARQ_TEST_TIMEOUT seconds, a program run
# whole under Wine TARQ_WINE_TEST_TIMEOUT. A test added with add_test sets its own TIMEOUT;
# tools/check-timeouts.sh finds one that does not.
set(TARQ_TEST_TIMEOUT 120)
set(TARQ_WINE_TEST_TIMEOUT 600)

# tarq_add_test(NAME SOURCES... LIBS libs... [TIMEOUT seconds]): one GoogleTest program, registered
# with CTest; TIMEOUT replaces the default limit of each of its tests.
function(tarq_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} ${TARQ_GTEST_LIBS})
  if(CMAKE_CROSSCOMPILING AND WIN32)
    # Under Wine every process start costs a fraction of a second: one CTest test per program, and
    # the data folder seen through Wine's Z: drive.
    if(NOT T_TIMEOUT)
      set(T_TIMEOUT ${TARQ_WINE_TEST_TIMEOUT})
    endif()
    target_compile_definitions(${name} PRIVATE TARQ_TEST_DATA="Z:${TARQ_TEST_DATA}")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "TARQ_TEST_DATA=Z:${TARQ_TEST_DATA}"
                                            TIMEOUT ${T_TIMEOUT})
  else()
    if(NOT T_TIMEOUT)
      set(T_TIMEOUT ${TARQ_TEST_TIMEOUT})
    endif()
    # A test that runs its own program again (under a tracer) starts it the way CTest does: through
    # the emulator of a cross build (qemu-i386), directly otherwise.
    target_compile_definitions(${name} PRIVATE TARQ_TEST_DATA="${TARQ_TEST_DATA}"
                                               TARQ_TEST_EMULATOR="${CMAKE_CROSSCOMPILING_EMULATOR}")
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "TARQ_TEST_DATA=${TARQ_TEST_DATA}"
                                    TIMEOUT ${T_TIMEOUT})
  endif()
endfunction()

# tarq_add_fuzz(NAME SOURCES... LIBS libs...): a libFuzzer target, built only in a clang build
# configured with -DTARQ_FUZZ=ON (tools/test.sh), into <build>/fuzzers/ under the target "fuzzers".
option(TARQ_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(TARQ_FUZZ AND NOT TARGET fuzzers)
  add_custom_target(fuzzers)
endif()
function(tarq_add_fuzz name)
  if(NOT TARQ_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
  add_dependencies(fuzzers ${name})
endfunction()
