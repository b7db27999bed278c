# Installs a build into a fresh prefix and uses it as someone else would:
# the files a user counts on, a C host found through find_package, the same
# host through pkg-config, and the installed razori command, after the
# installed tree has moved.
#
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DSOURCE_DIR=<tests/install> -DDEMO=<demo.pict>
#         -DC_COMPILER=... [-DTOOLCHAIN_FILE=... -DEMULATOR=wine] [-DOBJDUMP=...]
#         [-DWITH_TOOL=ON] [-DWITH_RENDER=ON] -DVERSION=... -DDOC_DIR=share/doc/razori
#         -P check_install.cmake
cmake_minimum_required(VERSION 3.20)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${status}): ${command}\n${out}")
  endif()
  string(REPLACE "\r" "" out "${out}")  # Windows programs end lines with CR LF
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(windows OFF)
if(TOOLCHAIN_FILE)
  set(windows ON)
endif()

# A path as a program under wine takes it.
function(program_path out path)
  if(windows)
    set(path "Z:${path}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# Runs a program against an installed tree: under wine with the tree's bin
# folder (its DLLs) on the path for Windows; natively with its lib folder
# on the library path.
function(run_program tree)
  if(windows)
    set(environment "WINEPATH=Z:${tree}/bin")
  else()
    set(environment "LD_LIBRARY_PATH=${tree}/lib")
  endif()
  run(${CMAKE_COMMAND} -E env "${environment}" ${EMULATOR} ${ARGN})
  set(run_output "${run_output}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# What a user counts on finding.
set(expected include/razori/razori.h include/razori/qxrut.h ${DOC_DIR}/LICENSE
  ${DOC_DIR}/examples/CMakeLists.txt ${DOC_DIR}/examples/trace_picture.c lib/cmake/razori/razoriConfig.cmake
  lib/cmake/razori/razoriConfigVersion.cmake lib/cmake/razori/razoriTargets.cmake
  lib/pkgconfig/razori.pc)
if(windows)
  list(APPEND expected bin/razori.dll lib/librazori.dll.a lib/razori.def bin/qxrut.dll
    bin/duzezi.dll)
  set(exe .exe)
else()
  list(APPEND expected lib/librazori.so.${VERSION} lib/librazori.so.0 lib/librazori.so
    lib/libqxrut.so lib/libduzezi.so)
  set(exe "")
endif()
if(WITH_TOOL)
  list(APPEND expected bin/razori${exe})
  if(NOT windows)
    # The manual page and the shell completions, where man, bash and zsh look.
    list(APPEND expected share/man/man1/razori.1 share/bash-completion/completions/razori
      share/zsh/site-functions/_razori)
  endif()
endif()
if(WITH_RENDER)
  list(APPEND expected include/razori/render.h lib/pkgconfig/razori-render.pc
    lib/cmake/razori/razoriRenderTargets.cmake)
  if(windows)
    list(APPEND expected bin/razori_render.dll lib/librazori_render.dll.a)
  else()
    list(APPEND expected lib/librazori_render.so.${VERSION} lib/librazori_render.so.0
      lib/librazori_render.so)
  endif()
endif()
foreach(file IN LISTS expected)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the install has no ${file}")
  endif()
endforeach()

# Natively: the versioned SONAME, and no path into the build folder.
if(NOT windows AND OBJDUMP)
  run(${OBJDUMP} -p ${prefix}/lib/librazori.so.${VERSION})
  if(NOT run_output MATCHES "SONAME +librazori\\.so\\.0\n")
    message(FATAL_ERROR "librazori.so.${VERSION} has not the SONAME librazori.so.0:\n${run_output}")
  endif()
  if(run_output MATCHES "R(UN)?PATH[^\n]*${BUILD_DIR}")
    message(FATAL_ERROR "the installed filter's runpath names the build folder:\n${run_output}")
  endif()
  if(WITH_RENDER)
    run(${OBJDUMP} -p ${prefix}/lib/librazori_render.so.${VERSION})
    if(NOT run_output MATCHES "SONAME +librazori_render\\.so\\.0\n" OR
       run_output MATCHES "R(UN)?PATH[^\n]*${BUILD_DIR}")
      message(FATAL_ERROR "librazori_render.so.${VERSION}: not the SONAME librazori_render.so.0, "
                          "or a runpath into the build folder:\n${run_output}")
    endif()
  endif()
endif()

# The host sources are copied out, so nothing of the razori tree is near them.
file(COPY ${SOURCE_DIR}/consumer/ DESTINATION ${WORK_DIR}/consumer)
program_path(demo "${DEMO}")
set(configure -G Ninja -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_BUILD_TYPE=Release)
if(windows)
  # The toolchain looks for packages under the mingw root only.
  list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE} "-DCMAKE_FIND_ROOT_PATH=${prefix}")
else()
  list(APPEND configure -DCMAKE_PREFIX_PATH=${prefix})
endif()

# 1. find_package(razori) -> razori::razori.
run(${CMAKE_COMMAND} -S ${WORK_DIR}/consumer -B ${WORK_DIR}/consumer-cmake ${configure})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/consumer-cmake)
run_program(${prefix} ${WORK_DIR}/consumer-cmake/consumer${exe} ${demo})
message(STATUS "find_package consumer: ${run_output}")
if(WITH_RENDER)
  program_path(svg "${WORK_DIR}/render-cmake.svg")
  run_program(${prefix} ${WORK_DIR}/consumer-cmake/render_consumer${exe} ${demo} ${svg})
  message(STATUS "find_package render consumer: ${run_output}")
endif()

# The example programs, from their installed copy, against the install.
file(COPY ${prefix}/${DOC_DIR}/examples/ DESTINATION ${WORK_DIR}/examples-source)
run(${CMAKE_COMMAND} -S ${WORK_DIR}/examples-source -B ${WORK_DIR}/examples ${configure}
  "-DCMAKE_C_FLAGS=-Wall -Wextra -Werror")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/examples)
run_program(${prefix} ${WORK_DIR}/examples/trace_picture${exe} ${demo} --extended)
if(NOT run_output MATCHES "^frame 0 0 640 480\n.*\n[0-9]+ items, 3 embedded graphics; ended\n$")
  message(FATAL_ERROR "trace_picture:\n${run_output}")
endif()
# The Windows render call writes SVG only.
if(windows)
  set(example_output ${WORK_DIR}/example.svg)
else()
  set(example_output ${WORK_DIR}/example.pdf)
endif()
if(WITH_RENDER)
  program_path(example_output "${example_output}")
  run_program(${prefix} ${WORK_DIR}/examples/render_picture${exe} ${demo} ${example_output})
  message(STATUS "render_picture: ${run_output}")
  # The installed library encodes the raster formats with the system's
  # libraries (natively: the Windows render call writes SVG only).
  if(NOT windows)
    run_program(${prefix} ${WORK_DIR}/examples/render_picture ${demo} ${WORK_DIR}/example.webp)
    file(READ ${WORK_DIR}/example.webp webp LIMIT 12 HEX)
    if(NOT webp MATCHES "^52494646........57454250$")
      message(FATAL_ERROR "render_picture wrote no WebP file: ${webp}")
    endif()
  endif()
endif()

# The installed tree moves; what follows must find everything from where it
# is now.
set(moved ${WORK_DIR}/moved)
file(RENAME ${prefix} ${moved})

# 2. pkg-config --cflags --libs razori.
set(pkg_config_dir ${moved}/lib/pkgconfig)
run(${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_PATH "PKG_CONFIG_LIBDIR=${pkg_config_dir}"
  pkg-config --cflags --libs razori)
string(STRIP "${run_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
set(sources ${WORK_DIR}/consumer/consumer.c)
if(windows)
  list(APPEND sources ${WORK_DIR}/consumer/windows_first.c)
endif()
# The stand-in's setter of options is the host's own library: named beside.
run(${C_COMPILER} -Wall -Wextra -Werror ${sources} ${flags} -lqxrut
  -o ${WORK_DIR}/consumer-pkg-config${exe})
run_program(${moved} ${WORK_DIR}/consumer-pkg-config${exe} ${demo})
message(STATUS "pkg-config consumer: ${run_output}")
if(WITH_RENDER)
  run(${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_PATH "PKG_CONFIG_LIBDIR=${pkg_config_dir}"
    pkg-config --cflags --libs razori-render)
  string(STRIP "${run_output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run(${C_COMPILER} -Wall -Wextra -Werror ${WORK_DIR}/consumer/render_consumer.c ${flags}
    -o ${WORK_DIR}/render-consumer-pkg-config${exe})
  program_path(svg "${WORK_DIR}/render-pc.svg")
  run_program(${moved} ${WORK_DIR}/render-consumer-pkg-config${exe} ${demo} ${svg})
  message(STATUS "pkg-config render consumer: ${run_output}")
endif()

# 3. The installed command finds the installed filter, or the one named by
#    RAZORI_FILTER.
if(WITH_TOOL)
  set(razori ${moved}/bin/razori${exe})
  # Natively it needs no library path: its runpath leads to the filter.
  run(${EMULATOR} ${razori} --version)
  if(NOT run_output MATCHES "^razori ${VERSION}\nfilter [^\n]*moved[^\n]*, built [A-Z][a-z][a-z] [ 0-9][0-9] [0-9][0-9][0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]\nCopyright \\(c\\) 2027 the razori developers\\. MIT License: [^\n]*\n$")
    message(FATAL_ERROR "razori --version:\n${run_output}")
  endif()
  run(${EMULATOR} ${razori} trace ${demo})
  if(NOT run_output MATCHES "^VwStreamOpen fileId=1506 status=0 ")
    message(FATAL_ERROR "razori trace:\n${run_output}")
  endif()
  program_path(nowhere "${WORK_DIR}/nowhere/librazori")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "RAZORI_FILTER=${nowhere}" ${EMULATOR} ${razori} --version
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE err)
  if(status EQUAL 0 OR NOT err MATCHES "cannot load the filter")
    message(FATAL_ERROR "RAZORI_FILTER=${nowhere} razori --version: status ${status}\n${err}")
  endif()
endif()
