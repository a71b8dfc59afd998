# GoogleTest for the test folders: Debian's packaged build natively, built from Debian's
# sources (/usr/src/googletest) for the Windows cross build.
include(GoogleTest)
if(CMAKE_CROSSCOMPILING)
  if(NOT TARGET gtest)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  endif()
  set(TARQ_GTEST_LIBS gtest gtest_main)
else()
  find_package(GTest REQUIRED)
  set(TARQ_GTEST_LIBS GTest::gtest GTest::gtest_main)
endif()

set(TARQ_TEST_DATA ${CMAKE_SOURCE_DIR}/tests/data)

# tarq_add_test(NAME SOURCES... LIBS libs...): one GoogleTest program, registered with CTest.
function(tarq_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} ${TARQ_GTEST_LIBS})
  target_compile_definitions(${name} PRIVATE TARQ_TEST_DATA="${TARQ_TEST_DATA}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "TARQ_TEST_DATA=${TARQ_TEST_DATA}")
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
