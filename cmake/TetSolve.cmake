# tet_fuzz_targets(LIB DIR [DEPS libs...])
#
# With TETSOLVE_FUZZ on, every DIR/fuzz/*_fuzz.cpp becomes an executable of its own name
# linking LIB (and DEPS), with the library's private headers in view. Under clang it is a
# libFuzzer binary; other compilers link the replay driver, which runs the target once on each
# file it is given, so the targets compile and link in every build.
function(tet_fuzz_targets lib dir)
  cmake_parse_arguments(F "" "" "DEPS" ${ARGN})
  if(NOT TETSOLVE_FUZZ)
    return()
  endif()
  file(GLOB fsrcs CONFIGURE_DEPENDS ${dir}/fuzz/*_fuzz.cpp)
  foreach(src ${fsrcs})
    get_filename_component(target ${src} NAME_WE)
    if(TETSOLVE_LIBFUZZER)
      add_executable(${target} ${src})
      target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    else()
      add_executable(${target} ${src} ${PROJECT_SOURCE_DIR}/cmake/fuzzreplay.cpp)
    endif()
    target_include_directories(${target} PRIVATE ${dir}/src ${CMAKE_CURRENT_BINARY_DIR})
    target_link_libraries(${target} PRIVATE ${lib} ${F_DEPS})
    target_compile_definitions(${target} PRIVATE TETSOLVE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  endforeach()
endfunction()

# tet_library(NAME [DEPS libs...] [TEST_DEPS libs...] [FUZZ_DEPS libs...] [STAGES folders...])
#
# Builds the library of the current folder from src/*.cpp (and *.c), exports include/,
# and, when tests are on, one test binary NAME_tests from tests/*.cpp registered with CTest,
# linking the shared test helpers (testsupport).
# A library with STAGES keeps the sources of each stage in src/<stage>/ and its tests in
# tests/<stage>/ as well. Benchmarks in bench/*.cpp become NAME_bench when TETSOLVE_BENCH is on,
# with the library's private headers and test helpers in view; fuzz targets in
# fuzz/*_fuzz.cpp are built with TETSOLVE_FUZZ (tet_fuzz_targets).
function(tet_library name)
  cmake_parse_arguments(T "" "" "DEPS;TEST_DEPS;BENCH_DEPS;FUZZ_DEPS;STAGES" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  set(src_globs ${dir}/src/*.cpp ${dir}/src/*.c)
  set(test_globs ${dir}/tests/*.cpp)
  foreach(stage ${T_STAGES})
    list(APPEND src_globs ${dir}/src/${stage}/*.cpp ${dir}/src/${stage}/*.c)
    list(APPEND test_globs ${dir}/tests/${stage}/*.cpp)
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${src_globs})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${dir}/include PRIVATE ${dir}/src)
    target_link_libraries(${name} PUBLIC ${T_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${dir}/include)
    target_link_libraries(${name} INTERFACE ${T_DEPS})
  endif()

  file(GLOB tsrcs CONFIGURE_DEPENDS ${test_globs})
  if(tsrcs AND TETSOLVE_TESTS)
    add_executable(${name}_tests ${tsrcs})
    target_include_directories(${name}_tests PRIVATE ${dir}/src ${dir}/tests)
    target_link_libraries(${name}_tests PRIVATE ${name} ${T_TEST_DEPS} testsupport GTest::gmock
      GTest::gtest_main)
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
    target_include_directories(${name}_bench PRIVATE ${dir}/src ${dir}/tests)
    target_link_libraries(${name}_bench PRIVATE ${name} ${T_BENCH_DEPS} testsupport
      benchmark::benchmark_main)
  endif()

  tet_fuzz_targets(${name} ${dir} DEPS ${T_FUZZ_DEPS})
endfunction()

# tet_folder_sources(PREFIX FOLDER...)
#
# The sources of a library laid out as a folder per part (the engine, the multigrid library):
# PREFIX_srcs from FOLDER/*.cpp, PREFIX_tsrcs from FOLDER/tests/*.cpp and PREFIX_bsrcs from
# FOLDER/bench/*.cpp, folder by folder, set in the caller's scope.
function(tet_folder_sources prefix)
  set(srcs)
  set(tsrcs)
  set(bsrcs)
  foreach(f ${ARGN})
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${f}/*.cpp)
    file(GLOB t CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${f}/tests/*.cpp)
    file(GLOB b CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${f}/bench/*.cpp)
    list(APPEND srcs ${s})
    list(APPEND tsrcs ${t})
    list(APPEND bsrcs ${b})
  endforeach()
  set(${prefix}_srcs ${srcs} PARENT_SCOPE)
  set(${prefix}_tsrcs ${tsrcs} PARENT_SCOPE)
  set(${prefix}_bsrcs ${bsrcs} PARENT_SCOPE)
endfunction()
