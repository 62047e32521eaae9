# Installation: the run-time files and the development kit.
#
#   krelo_install_library(<target>)
#       Installs a shared library of the host side: lib<name>.so.N (component
#       "runtime"), its lib<name>.so link and the headers of the target's
#       include/ directory (component "development"), and adds it to the
#       exported CMake targets as krelo::<name> (in the build tree an alias of
#       that name, so that code written against the kit builds here too).
#
#   krelo_install_package()
#       Called once at the end of the top-level CMakeLists.txt: the CMake
#       package (find_package(krelo CONFIG)) and the pkg-config file krelo.pc,
#       both relocatable (paths relative to where they are installed).
#
# Every install rule names its component, "runtime" or "development"; the
# Debian packages (cmake/KreloPackaging.cmake) are made of the two.
include_guard(GLOBAL)

set(KRELO_CMAKE_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/krelo")
set(KRELO_PKGCONFIG_INSTALL_DIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")

function(krelo_install_library target)
  add_library(krelo::${target} ALIAS ${target})
  target_include_directories(${target} PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  install(TARGETS ${target} EXPORT kreloTargets
    LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT runtime NAMELINK_COMPONENT development)
  get_target_property(_source_dir ${target} SOURCE_DIR)
  install(DIRECTORY "${_source_dir}/include/" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}" COMPONENT development)
endfunction()

function(krelo_install_package)
  include(CMakePackageConfigHelpers)
  install(EXPORT kreloTargets NAMESPACE krelo:: FILE kreloTargets.cmake
    DESTINATION "${KRELO_CMAKE_INSTALL_DIR}" COMPONENT development)
  configure_package_config_file("${PROJECT_SOURCE_DIR}/cmake/kreloConfig.cmake.in"
    "${PROJECT_BINARY_DIR}/package/kreloConfig.cmake"
    INSTALL_DESTINATION "${KRELO_CMAKE_INSTALL_DIR}"
    PATH_VARS KRELO_COMPONENT_INSTALL_DIR)
  write_basic_package_version_file("${PROJECT_BINARY_DIR}/package/kreloConfigVersion.cmake"
    COMPATIBILITY SameMajorVersion)
  install(FILES "${PROJECT_BINARY_DIR}/package/kreloConfig.cmake"
                "${PROJECT_BINARY_DIR}/package/kreloConfigVersion.cmake"
    DESTINATION "${KRELO_CMAKE_INSTALL_DIR}" COMPONENT development)

  # pkg-config reads ${pcfiledir} as the directory of the .pc file.
  file(RELATIVE_PATH KRELO_PKGCONFIG_TO_PREFIX "/${KRELO_PKGCONFIG_INSTALL_DIR}" "/")
  string(REGEX REPLACE "/$" "" KRELO_PKGCONFIG_TO_PREFIX "${KRELO_PKGCONFIG_TO_PREFIX}")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/krelo.pc.in" "${PROJECT_BINARY_DIR}/package/krelo.pc" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/package/krelo.pc"
    DESTINATION "${KRELO_PKGCONFIG_INSTALL_DIR}" COMPONENT development)
endfunction()
