# GoogleTest and GoogleMock for the test executables.
#
# Natively the system's packaged libraries serve. For the Windows build they
# are compiled here with the cross compiler from the packaged sources, as
# static libraries, so that the test executables need no DLLs beyond the
# project's own. Either way the targets are GTest::gtest, GTest::gmock,
# GTest::gtest_main and GTest::gmock_main.

if(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest REQUIRED)
  if(NOT TARGET GTest::gmock_main)
    message(FATAL_ERROR "GoogleMock not found: install libgmock-dev")
  endif()
  return()
endif()

set(RAZORI_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources built with the cross compiler")
if(NOT EXISTS ${RAZORI_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR
    "No GoogleTest sources in ${RAZORI_GOOGLETEST_SOURCE_DIR}: install the googletest package")
endif()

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
