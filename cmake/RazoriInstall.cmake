# Install rules, by component:
#   runtime          the filter (librazori.so.0 / razori.dll)
#   development      the public header, the link name or import library, the
#                    module-definition file (Windows), the CMake package
#                    (find_package(razori) -> razori::razori) and razori.pc,
#                    and the example programs (share/doc/razori/examples)
#   host-stand-ins   the stand-ins for the two host libraries the filter
#                    imports from; a real host brings its own
#   render           the render call (librazori_render.so.0, razori_render.dll;
#                    razori/render.h, its link name or import library,
#                    razori::render and razori-render.pc come with
#                    development)
#   tools            the razori command
# `cmake --install BUILD --prefix DIR` installs them all;
# `--component NAME` one.
include(CMakePackageConfigHelpers)

set(RAZORI_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/razori)

install(TARGETS razori EXPORT razoriTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
          NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/razori/razori.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/razori COMPONENT development)
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/razori/razori.def
    DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
endif()

install(TARGETS qxrut EXPORT razoriTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT host-stand-ins
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT host-stand-ins
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT host-stand-ins)
install(TARGETS duzezi
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT host-stand-ins
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT host-stand-ins
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT host-stand-ins)
# The options setter of the stand-in, for hosts that use it (razori::qxrut).
install(FILES ${PROJECT_SOURCE_DIR}/platform/qxrut/qxrut.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/razori COMPONENT host-stand-ins)

if(TARGET razori_tool)
  install(TARGETS razori_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
endif()

if(TARGET razori_render_shared)
  install(TARGETS razori_render_shared EXPORT razoriRenderTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT render
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT render
            NAMELINK_COMPONENT development
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
  install(FILES ${PROJECT_SOURCE_DIR}/renderer/razori/render.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/razori COMPONENT development)
  install(EXPORT razoriRenderTargets NAMESPACE razori::
    DESTINATION ${RAZORI_INSTALL_CMAKEDIR} COMPONENT development)
endif()

# The licence (MIT), beside the documentation.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)

# Two example programs, as documentation that builds (examples/).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT development)

# The CMake package.
install(EXPORT razoriTargets NAMESPACE razori::
  DESTINATION ${RAZORI_INSTALL_CMAKEDIR} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/razoriConfig.cmake.in
  ${PROJECT_BINARY_DIR}/razoriConfig.cmake
  INSTALL_DESTINATION ${RAZORI_INSTALL_CMAKEDIR})
# Same major version, same binary interface (the SONAME's number); the file
# also turns away a consumer of the other pointer width.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/razoriConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/razoriConfig.cmake ${PROJECT_BINARY_DIR}/razoriConfigVersion.cmake
  DESTINATION ${RAZORI_INSTALL_CMAKEDIR} COMPONENT development)

# razori.pc, with its prefix found from its own folder so that the installed
# tree can move (and so that `--prefix` at install time holds).
set(RAZORI_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH RAZORI_PREFIX_FROM_PKGCONFIGDIR
  ${CMAKE_INSTALL_PREFIX}/${RAZORI_PKGCONFIGDIR} ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" RAZORI_PREFIX_FROM_PKGCONFIGDIR "${RAZORI_PREFIX_FROM_PKGCONFIGDIR}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/razori.pc.in ${PROJECT_BINARY_DIR}/razori.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/razori.pc
  DESTINATION ${RAZORI_PKGCONFIGDIR} COMPONENT development)
if(TARGET razori_render_shared)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/razori-render.pc.in
    ${PROJECT_BINARY_DIR}/razori-render.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/razori-render.pc
    DESTINATION ${RAZORI_PKGCONFIGDIR} COMPONENT development)
endif()
