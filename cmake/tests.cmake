# SPDX-License-Identifier: GPL-2.0-or-later
# The unit and end-to-end tests, the small programs they drive, the install
# test and the benchmarks. Paths are relative to the top of the source tree.
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB ROMUX_UNIT_TESTS CONFIGURE_DEPENDS tests/unit/*.cpp)
if(ROMUX_UNIT_TESTS)
  add_executable(romux_tests ${ROMUX_UNIT_TESTS} src/state/product_romux.cpp)
  target_include_directories(romux_tests PRIVATE tests/support)
  target_link_libraries(romux_tests PRIVATE romux_all_layers GTest::gtest GTest::gtest_main Threads::Threads ${CMAKE_DL_LIBS})
  gtest_discover_tests(romux_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS unit)
endif()

# Small programs the end-to-end tests drive (key echo, test patterns).
file(GLOB ROMUX_TEST_TOOLS CONFIGURE_DEPENDS tests/tools/*.cpp)
foreach(tool ${ROMUX_TEST_TOOLS})
  get_filename_component(name ${tool} NAME_WE)
  add_executable(${name} ${tool} src/state/product_romux.cpp)
  target_link_libraries(${name} PRIVATE romux_all_layers)
  list(APPEND ROMUX_TEST_TOOL_TARGETS ${name})
endforeach()

file(GLOB ROMUX_E2E_TESTS CONFIGURE_DEPENDS tests/e2e/*.cpp)
if(ROMUX_E2E_TESTS AND NOT ROMUX_TESTS_ONLY)
  add_executable(romux_e2e ${ROMUX_E2E_TESTS})
  target_include_directories(romux_e2e PRIVATE tests/e2e tests/support src)
  target_link_libraries(romux_e2e PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(romux_e2e PRIVATE
    ROMUX_BIN="$<TARGET_FILE:romux>"
    ROMUXPP_BIN="$<TARGET_FILE:romuxpp>"
    ROMUX_SHIM_DIR="${CMAKE_BINARY_DIR}"
    ROMUX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_dependencies(romux_e2e romux romuxpp ${ROMUX_TEST_TOOL_TARGETS})
  gtest_discover_tests(romux_e2e DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS e2e)
endif()

if(NOT ROMUX_TESTS_ONLY)
  # The README's marked examples, run on a simulated board, print what it shows.
  add_test(NAME ReadmeExamples COMMAND bash ${CMAKE_SOURCE_DIR}/tests/docs/readme_examples_test.sh
    ${CMAKE_SOURCE_DIR}/README.md $<TARGET_FILE_DIR:romux> ${CMAKE_SOURCE_DIR}/scripts)
  set_tests_properties(ReadmeExamples PROPERTIES TIMEOUT 60 LABELS docs SKIP_RETURN_CODE 77)
  add_test(NAME InstallAndPackage COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/install_test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(InstallAndPackage PROPERTIES TIMEOUT 120 LABELS install)
endif()

find_package(benchmark QUIET)
file(GLOB ROMUX_BENCHES CONFIGURE_DEPENDS bench/*.cpp)
if(benchmark_FOUND AND NOT ROMUX_TESTS_ONLY)
  foreach(bench ${ROMUX_BENCHES})
    get_filename_component(name ${bench} NAME_WE)
    add_executable(${name} ${bench} src/state/product_romux.cpp)
    target_link_libraries(${name} PRIVATE romux_all_layers benchmark::benchmark)
  endforeach()
endif()

# That an include cannot reach up a layer, and that the programs build without
# anything the tests need.
if(NOT ROMUX_TESTS_ONLY)
  romux_write_layer_includes(${CMAKE_BINARY_DIR}/layer_includes.cmake)
  add_test(NAME LayerIncludes COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
    -DINCLUDES_FILE=${CMAKE_BINARY_DIR}/layer_includes.cmake -DWORK_DIR=${CMAKE_BINARY_DIR}/layer_check
    -P ${CMAKE_SOURCE_DIR}/cmake/check_layer_includes.cmake)
  set_tests_properties(LayerIncludes PROPERTIES TIMEOUT 60 LABELS build)

  # A whole Release build of the layers, so ctest is told the cores it takes.
  set(ROMUX_BUILD_ALONE_JOBS 4)
  add_test(NAME ProgramBuildsAlone COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/build_alone_test.sh
    ${CMAKE_SOURCE_DIR} ${CMAKE_CXX_COMPILER} "${CMAKE_GENERATOR}" ${ROMUX_BUILD_ALONE_JOBS})
  set_tests_properties(ProgramBuildsAlone PROPERTIES TIMEOUT 240 PROCESSORS ${ROMUX_BUILD_ALONE_JOBS} LABELS build)
endif()
