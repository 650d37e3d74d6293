install(TARGETS qxbrel64 EXPORT qxbrel64Targets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/qxbrel64.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/qxbrel64 DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT qxbrel64Targets NAMESPACE qxbrel64::
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qxbrel64)

include(CMakePackageConfigHelpers)
file(WRITE ${PROJECT_BINARY_DIR}/qxbrel64Config.cmake
     "include(\${CMAKE_CURRENT_LIST_DIR}/qxbrel64Targets.cmake)\n")
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qxbrel64ConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qxbrel64Config.cmake
              ${PROJECT_BINARY_DIR}/qxbrel64ConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qxbrel64)

file(RELATIVE_PATH QXBREL_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" QXBREL_PC_TO_PREFIX "${QXBREL_PC_TO_PREFIX}")
configure_file(cmake/qxbrel64.pc.in ${PROJECT_BINARY_DIR}/qxbrel64.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qxbrel64.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
