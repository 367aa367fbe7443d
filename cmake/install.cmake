# What `cmake --install` puts in place: the programs and tl-detect's modules,
# their man pages, the default classifier file, the README and licence, and the detection
# library with its headers and a CMake package config.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The programs: tl-detect and every tool.
set(TL_PROGRAMS tl-detect)
foreach(library ${TL_TOOL_LIBRARIES})
  string(REGEX REPLACE "-lib$" "" program ${library})
  list(APPEND TL_PROGRAMS ${program})
endforeach()
install(TARGETS ${TL_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The modules tl-detect loads when it needs them, where it looks for them.
install(TARGETS ${TL_MODULES} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/tl-detect)

set(TL_INSTALL_CLASSIFIER ${CMAKE_INSTALL_DATADIR}/tl-detect/parm_for_SVM20141113.bin)
install(FILES demo/parm_for_SVM20141113.bin DESTINATION ${CMAKE_INSTALL_DATADIR}/tl-detect)
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The programs' man pages, man/PROGRAM.1, with the project's version filled
# in. A program without a page fails the man page test.
set(TL_MAN_PAGES "")
foreach(program ${TL_PROGRAMS})
  if(EXISTS ${PROJECT_SOURCE_DIR}/man/${program}.1)
    configure_file(man/${program}.1 ${CMAKE_BINARY_DIR}/man/${program}.1 @ONLY)
    list(APPEND TL_MAN_PAGES ${CMAKE_BINARY_DIR}/man/${program}.1)
  endif()
endforeach()
install(FILES ${TL_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The library: tl::core and tl::io.
set_target_properties(tlcore PROPERTIES EXPORT_NAME core)
set_target_properties(tlio PROPERTIES EXPORT_NAME io)
install(TARGETS tlcore tlio EXPORT TrafficLightsTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/tl/core include/tl/io DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tl)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/generated/tl/version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tl)
set(TL_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TrafficLights)
install(EXPORT TrafficLightsTargets NAMESPACE tl:: DESTINATION ${TL_PACKAGE_DIR})
configure_package_config_file(cmake/TrafficLightsConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/TrafficLightsConfig.cmake
                              INSTALL_DESTINATION ${TL_PACKAGE_DIR}
                              PATH_VARS TL_INSTALL_CLASSIFIER)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TrafficLightsConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/TrafficLightsConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/TrafficLightsConfigVersion.cmake
        DESTINATION ${TL_PACKAGE_DIR})
