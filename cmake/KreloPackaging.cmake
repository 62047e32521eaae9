# Debian packages with CPack, made of the two install components
# (cmake/KreloInstall.cmake):
#
#   cpack -G DEB --config build/CPackConfig.cmake
#
#   krelo      the shell, the component with its client-library link, the host
#              libraries (component "runtime")
#   krelo-dev  headers, CMake package, pkg-config file (component "development");
#              depends on krelo of the same version
#
# The run-time dependencies are those of the linked libraries, found by
# dpkg-shlibdeps, plus the Debian package of Connector/C++, which nothing links
# (the driver loads it) and which is therefore looked up here with dpkg -S.
include_guard(GLOBAL)

find_program(KRELO_DPKG_QUERY dpkg-query)
if(NOT KRELO_DPKG_QUERY)
  message(STATUS "dpkg-query not found: no Debian packages")
  return()
endif()

# The Debian package that owns `file` (a path as installed, or a link to it).
function(krelo_debian_package_of file result)
  get_filename_component(_real "${file}" REALPATH)
  execute_process(COMMAND ${KRELO_DPKG_QUERY} -S "${file}" OUTPUT_VARIABLE _owner RESULT_VARIABLE _status ERROR_QUIET)
  if(NOT _status EQUAL 0)
    execute_process(COMMAND ${KRELO_DPKG_QUERY} -S "${_real}" OUTPUT_VARIABLE _owner RESULT_VARIABLE _status ERROR_QUIET)
  endif()
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "no Debian package owns ${file}: the .deb could not name its dependency")
  endif()
  string(REGEX REPLACE "[:,].*" "" _owner "${_owner}")
  set(${result} "${_owner}" PARENT_SCOPE)
endfunction()

get_target_property(_client_library MySQL::ConnectorCpp IMPORTED_LOCATION)
krelo_debian_package_of("${_client_library}" KRELO_CLIENT_DEBIAN_PACKAGE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME krelo)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "krelo maintainers <maintainers@krelo.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The host libraries are in the package itself, not in any Debian package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${PROJECT_BINARY_DIR}/lib")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME krelo)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "${KRELO_CLIENT_DEBIAN_PACKAGE}")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME krelo-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# Debian's description: the first line is the synopsis.
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "MySQL/MariaDB driver component for the tolq database API
krelo.ovra, loaded through the ovra component runtime, with the host
libraries libovra, libtolq and libhostservices, and tolqsh, an SQL shell on
the driver. The driver loads MySQL Connector/C++ 1.1 at run time.")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "development kit of the krelo driver
Headers of ovra, tolq and the host services, the CMake package
(find_package(krelo CONFIG)) and the pkg-config file krelo.pc.")

include(CPack)
