# Helpers for the test tree: test areas, paths the test programs can open,
# and the environment tests run in (wine for the Windows build, sanitizer
# options for the sanitized one).

set(RAZORI_TEST_TIMEOUT 300 CACHE STRING "Seconds one test executable may run")
# Where they are absent (a source tarball), the tests that read them skip.
set(RAZORI_CORPUS_DIR ${PROJECT_SOURCE_DIR}/../shared/corpus CACHE PATH
    "The shared sample pictures the tests read")

# A path as the test program sees it. Windows programs under wine reach the
# unix tree through drive Z:, and a path with a drive letter is absolute for
# them (a bare /work/... is only drive-relative). Forward slashes serve both.
function(razori_program_path out path)
  if(NOT path MATCHES "^\\$<")
    cmake_path(NORMAL_PATH path)
  endif()
  # Generator expressions here give absolute unix paths.
  if(WIN32 AND path MATCHES "^(/|\\$<)")
    set(path "Z:${path}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

if(WIN32)
  set(RAZORI_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  # A 32-bit prefix of its own in the build tree; no debug chatter; no
  # installers for the .NET and browser engines; never a window.
  set(RAZORI_TEST_ENVIRONMENT
    WINEPREFIX=${RAZORI_WINE_PREFIX}
    WINEARCH=win32
    WINEDEBUG=-all
    "WINEDLLOVERRIDES=mscoree,mshtml=")
  set(RAZORI_TEST_ENVIRONMENT_MODIFICATION DISPLAY=unset: WAYLAND_DISPLAY=unset:)
elseif(RAZORI_SANITIZE)
  set(RAZORI_TEST_ENVIRONMENT
    ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:check_initialization_order=1:detect_stack_use_after_return=1
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
endif()

# Gives a test the environment above.
function(razori_test_environment test)
  if(RAZORI_TEST_ENVIRONMENT)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${RAZORI_TEST_ENVIRONMENT})
  endif()
  if(RAZORI_TEST_ENVIRONMENT_MODIFICATION)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION
      ${RAZORI_TEST_ENVIRONMENT_MODIFICATION})
  endif()
endfunction()

# The wine prefix is made once by a setup test that every Windows test
# requires, with a time limit of its own; a cleanup test stops the prefix's
# server afterwards so that no wine process outlives the run.
if(WIN32)
  add_test(NAME wine_prefix_setup
    COMMAND ${CMAKE_COMMAND} -DACTION=setup -P ${PROJECT_SOURCE_DIR}/cmake/wine_prefix.cmake)
  set_tests_properties(wine_prefix_setup PROPERTIES FIXTURES_SETUP wine TIMEOUT 330)
  razori_test_environment(wine_prefix_setup)
  add_test(NAME wine_prefix_cleanup
    COMMAND ${CMAKE_COMMAND} -DACTION=stop -P ${PROJECT_SOURCE_DIR}/cmake/wine_prefix.cmake)
  set_tests_properties(wine_prefix_cleanup PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)
  razori_test_environment(wine_prefix_cleanup)
endif()

# Adds one CTest test that runs a test executable (under wine for Windows;
# the toolchain names wine as the emulator).
function(razori_add_executable_test target)
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES TIMEOUT ${RAZORI_TEST_TIMEOUT})
  razori_test_environment(${target})
  # A temporary folder of its own (GoogleTest's TempDir): natively the
  # default is /tmp, which the test runs of other checkouts on the machine
  # share. (Under wine each build's prefix has its own.)
  if(NOT WIN32)
    set(temp ${CMAKE_BINARY_DIR}/test-temp/${target})
    file(MAKE_DIRECTORY ${temp})
    set_property(TEST ${target} APPEND PROPERTY ENVIRONMENT TEST_TMPDIR=${temp})
  endif()
  if(WIN32)
    set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
endfunction()

# Areas whose tests load the shipped filter through the host library; every
# other area links the filter statically, with fault injection.
set(RAZORI_LOADING_TEST_AREAS host tools)

# tests/<area>/*.cpp, linked with the test support library -> one executable
# <area>_tests, one CTest test.
function(razori_add_test_area area)
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${area})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target ${area}_tests)

  if(area IN_LIST RAZORI_LOADING_TEST_AREAS)
    if(NOT TARGET razori_host)
      message(STATUS "tests/${area}: waits for the razori_host library")
      return()
    endif()
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE razori_host)
    # Loaded at run time, so built first.
    add_dependencies(${target} razori)
    razori_program_path(filter_path "$<TARGET_FILE:razori>")
    target_compile_definitions(${target} PRIVATE RAZORI_FILTER_PATH="${filter_path}")
    if(TARGET razori_tool)
      add_dependencies(${target} razori_tool)
      razori_program_path(tool_path "$<TARGET_FILE:razori_tool>")
      target_compile_definitions(${target} PRIVATE RAZORI_TOOL_PATH="${tool_path}")
    endif()
  else()
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE razori_testable)
    if(TARGET razori_host)
      target_link_libraries(${target} PRIVATE razori_host)
    endif()
  endif()

  target_link_libraries(${target} PRIVATE razori_test_support GTest::gmock_main)
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR})
  razori_program_path(corpus_dir "${RAZORI_CORPUS_DIR}")
  razori_program_path(source_dir "${PROJECT_SOURCE_DIR}")
  target_compile_definitions(${target} PRIVATE
    RAZORI_CORPUS_DIR="${corpus_dir}"
    RAZORI_SOURCE_DIR="${source_dir}")
  razori_add_executable_test(${target})
endfunction()
