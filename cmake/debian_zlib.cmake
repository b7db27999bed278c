# zlib for the WebAssembly module, built by Emscripten from Debian's own
# source package (the one behind the native build's libz): Emscripten's
# port of it would be downloaded from outside Debian, and Debian ships no
# WebAssembly zlib. apt-get fetches the source once into the build's
# tools/ folder (Debian's archive, as the packages come); RAZORI_ZLIB_SOURCE
# may name an unpacked zlib source folder instead (a machine without
# Debian's archive). Defines razori_zlib; only deflate, inflate and crc32
# are used (host/png_zlib.cpp), so only their files are built.
set(RAZORI_ZLIB_SOURCE "" CACHE PATH "An unpacked zlib source folder for the WebAssembly module")
set(razori_zlib_version 1.2.13.dfsg)
set(razori_zlib_tools ${CMAKE_BINARY_DIR}/tools/zlib)
if(RAZORI_ZLIB_SOURCE)
  set(razori_zlib_dir ${RAZORI_ZLIB_SOURCE})
else()
  set(razori_zlib_dir ${razori_zlib_tools}/zlib-${razori_zlib_version})
endif()
if(NOT EXISTS ${razori_zlib_dir}/deflate.c)
  find_program(RAZORI_APT_GET NAMES apt-get)
  if(NOT RAZORI_APT_GET)
    message(FATAL_ERROR "no zlib source in ${razori_zlib_dir} and no apt-get to fetch Debian's")
  endif()
  message(STATUS "razori_zlib: fetching Debian's zlib source into ${razori_zlib_tools}")
  # A list of Debian's sources of its own, so that the machine's apt
  # configuration is left as it is.
  file(MAKE_DIRECTORY ${razori_zlib_tools}/lists/partial)
  file(WRITE ${razori_zlib_tools}/sources.list
       "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main\n")
  set(razori_apt ${RAZORI_APT_GET} -q -o Dir::Etc::SourceList=${razori_zlib_tools}/sources.list
      -o Dir::Etc::SourceParts=/dev/null -o Dir::State::Lists=${razori_zlib_tools}/lists
      -o APT::Sandbox::User=root)
  execute_process(COMMAND ${razori_apt} update RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0)
    execute_process(COMMAND ${razori_apt} source --download-only zlib
                    WORKING_DIRECTORY ${razori_zlib_tools} RESULT_VARIABLE status OUTPUT_QUIET)
  endif()
  file(GLOB razori_zlib_tarball ${razori_zlib_tools}/zlib_${razori_zlib_version}.orig.tar.*)
  if(NOT status EQUAL 0 OR NOT razori_zlib_tarball)
    message(FATAL_ERROR "apt-get could not fetch Debian's zlib ${razori_zlib_version} source "
                        "into ${razori_zlib_tools}; set RAZORI_ZLIB_SOURCE to an unpacked one")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${razori_zlib_tarball}
                  WORKING_DIRECTORY ${razori_zlib_tools} RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT EXISTS ${razori_zlib_dir}/deflate.c)
    message(FATAL_ERROR "could not unpack ${razori_zlib_tarball}")
  endif()
endif()
add_library(razori_zlib STATIC
  ${razori_zlib_dir}/adler32.c ${razori_zlib_dir}/crc32.c ${razori_zlib_dir}/deflate.c
  ${razori_zlib_dir}/inffast.c ${razori_zlib_dir}/inflate.c ${razori_zlib_dir}/inftrees.c
  ${razori_zlib_dir}/trees.c ${razori_zlib_dir}/zutil.c)
target_include_directories(razori_zlib SYSTEM PUBLIC ${razori_zlib_dir})
# zlib's own code, not ours: its warnings are not the build's errors.
target_compile_options(razori_zlib PRIVATE -w)
target_compile_definitions(razori_zlib PRIVATE HAVE_UNISTD_H HAVE_STDARG_H)
