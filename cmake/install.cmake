# What a host gets: the library, its headers, a CMake package and a pkg-config file. All of it can be moved.

include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/jx)
set(pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS jx EXPORT jx INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/jx TYPE INCLUDE)

# No public header names TBB, so the package has no dependency to find.
install(EXPORT jx NAMESPACE jx:: FILE jxConfig.cmake DESTINATION ${package_dir})
write_basic_package_version_file(jxConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/jxConfigVersion.cmake DESTINATION ${package_dir})

file(RELATIVE_PATH include_from_pkgconfig ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(cmake/jx.pc.in jx.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/jx.pc DESTINATION ${pkgconfig_dir})
