# tet_library(NAME [DEPS libs...] [TEST_DEPS libs...])
#
# Builds the library of the current folder from src/*.cpp (and *.c), exports include/,
# and, when tests are on, one test binary NAME_tests from tests/*.cpp registered with CTest.
# Benchmarks in bench/*.cpp become NAME_bench when TETSOLVE_BENCH is on.
function(tet_library name)
  cmake_parse_arguments(T "" "" "DEPS;TEST_DEPS;BENCH_DEPS" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/src/*.cpp ${dir}/src/*.c)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${dir}/include PRIVATE ${dir}/src)
    target_link_libraries(${name} PUBLIC ${T_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${dir}/include)
    target_link_libraries(${name} INTERFACE ${T_DEPS})
  endif()

  file(GLOB tsrcs CONFIGURE_DEPENDS ${dir}/tests/*.cpp)
  if(tsrcs AND TETSOLVE_TESTS)
    add_executable(${name}_tests ${tsrcs})
    target_include_directories(${name}_tests PRIVATE ${dir}/src ${dir}/tests)
    target_link_libraries(${name}_tests PRIVATE ${name} ${T_TEST_DEPS} GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name}_tests PRIVATE
      TETSOLVE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      TETSOLVE_BINARY_DIR="${CMAKE_BINARY_DIR}"
      TEST_DATA_DIR="${dir}/tests/data")
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()

  file(GLOB bsrcs CONFIGURE_DEPENDS ${dir}/bench/*.cpp)
  if(bsrcs AND TETSOLVE_BENCH)
    add_executable(${name}_bench ${bsrcs})
    target_link_libraries(${name}_bench PRIVATE ${name} ${T_BENCH_DEPS} benchmark::benchmark_main)
  endif()
endfunction()
