# `cmake --install` puts the library into a prefix as a CMake package:
#   lib/                 one static library per subsystem, the resources' objects
#   include/zorv/        the public headers
#   lib/cmake/zorv/      zorvConfig.cmake, its version file and the targets
# A host then writes find_package(zorv) and links zorv::zorv.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZORV_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/zorv)
get_property(_modules GLOBAL PROPERTY ZORV_LIBRARY_MODULES)
get_property(_resource_objects GLOBAL PROPERTY ZORV_RESOURCE_TARGETS)

install(TARGETS zorv ${_modules} zorv_resources ${_resource_objects}
        EXPORT zorvTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        OBJECTS DESTINATION ${CMAKE_INSTALL_LIBDIR}/zorv-objects
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/zorv DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT zorvTargets NAMESPACE zorv:: DESTINATION ${ZORV_INSTALL_CMAKEDIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zorvConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/zorvConfig.cmake
                              INSTALL_DESTINATION ${ZORV_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/zorvConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zorvConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/zorvConfigVersion.cmake
        DESTINATION ${ZORV_INSTALL_CMAKEDIR})
