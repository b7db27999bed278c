# GoogleTest and GoogleMock for the test executables.
#
# Natively the system's packaged libraries serve. For the Windows build they
# are compiled here with the cross compiler from the packaged sources, as
# static libraries, so that the test executables need no DLLs beyond the
# project's own. Either way the targets are GTest::gtest, GTest::gmock,
# GTest::gtest_main and GTest::gmock_main.

#
# Sets RAZORI_HAVE_GOOGLETEST. Missing, it stops the configure when the tests
# were asked for (RAZORI_BUILD_TESTS ON) and leaves them out under AUTO.

set(RAZORI_HAVE_GOOGLETEST OFF)
macro(razori_no_googletest why)
  if(RAZORI_BUILD_TESTS STREQUAL "AUTO")
    message(STATUS "tests/: not built: ${why}")
    return()
  endif()
  message(FATAL_ERROR "${why} (or configure with -DRAZORI_BUILD_TESTS=OFF)")
endmacro()

if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest QUIET)
  if(NOT TARGET GTest::gmock_main)
    razori_no_googletest("GoogleTest or GoogleMock not found: install libgtest-dev and libgmock-dev")
  endif()
  set(RAZORI_HAVE_GOOGLETEST ON)
  return()
endif()

set(RAZORI_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources built with the cross compiler")
if(NOT EXISTS ${RAZORI_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  razori_no_googletest(
    "No GoogleTest sources in ${RAZORI_GOOGLETEST_SOURCE_DIR}: install the googletest package")
endif()
set(RAZORI_HAVE_GOOGLETEST ON)

# GoogleTest's own options. Cache entries, because its project asks for an
# old CMake whose option() would ignore plain variables.
set(BUILD_GMOCK ON CACHE INTERNAL "")
set(INSTALL_GTEST OFF CACHE INTERNAL "")
set(gtest_force_shared_crt ON CACHE INTERNAL "")
set(gtest_build_tests OFF CACHE INTERNAL "")
set(gmock_build_tests OFF CACHE INTERNAL "")
set(BUILD_SHARED_LIBS OFF)

# Our warnings-as-errors are for our code, not for GoogleTest's sources: the
# subdirectory starts from this directory's options, so take them away for
# the duration.
get_directory_property(razori_saved_compile_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "-w")
add_subdirectory(${RAZORI_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${razori_saved_compile_options}")

# Their headers count as system headers in our code, as the packaged ones do.
foreach(lib gtest gmock)
  get_target_property(dirs ${lib} INTERFACE_INCLUDE_DIRECTORIES)
  set_property(TARGET ${lib} APPEND PROPERTY INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${dirs})
endforeach()
