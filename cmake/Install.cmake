# What `cmake --install` puts in place besides the targets (each target's own
# install rule lives beside it): the public headers, the CMake package `kt`
# with its imported targets (kt::zant, kt::obx) and a pkg-config file per library.
include(CMakePackageConfigHelpers)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/kt
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h")

set(KT_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/kt)
install(EXPORT ktTargets NAMESPACE kt:: DESTINATION ${KT_CMAKE_PACKAGE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ktConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ktConfig.cmake INSTALL_DESTINATION ${KT_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ktConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ktConfig.cmake ${PROJECT_BINARY_DIR}/ktConfigVersion.cmake
        DESTINATION ${KT_CMAKE_PACKAGE_DIR})

# The .pc file finds its prefix from its own place, so the tree stays right
# wherever `cmake --install --prefix` puts it.
set(KT_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(KT_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(KT_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(KT_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH KT_PC_UP "/root/${KT_PKGCONFIG_DIR}" "/root")
  string(REGEX REPLACE "/$" "" KT_PC_UP "${KT_PC_UP}")
  set(KT_PC_PREFIX "\${pcfiledir}/${KT_PC_UP}")
  set(KT_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(KT_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
set(KT_PC_DESCRIPTION_zant "Board control for multi-chip professional graphics boards")
set(KT_PC_DESCRIPTION_obx "Mode programming for the boards' video-processor device")
foreach(KT_PC_NAME zant obx)
  if(TARGET ${KT_PC_NAME})
    set(KT_PC_DESCRIPTION "${KT_PC_DESCRIPTION_${KT_PC_NAME}}")
    configure_file(${CMAKE_CURRENT_LIST_DIR}/library.pc.in ${PROJECT_BINARY_DIR}/${KT_PC_NAME}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/${KT_PC_NAME}.pc DESTINATION ${KT_PKGCONFIG_DIR})
  endif()
endforeach()
