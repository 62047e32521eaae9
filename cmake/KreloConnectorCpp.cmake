# MySQL::ConnectorCpp: the one imported target for MySQL Connector/C++ 1.1.
#
# Programs that call Connector/C++ directly (the server fixture's self-test,
# the benchmark) link it. The component does not link it: it loads the
# library at run time, so it takes only the headers, through
#   $<TARGET_PROPERTY:MySQL::ConnectorCpp,INTERFACE_INCLUDE_DIRECTORIES>
# and places a link to $<TARGET_FILE:MySQL::ConnectorCpp> beside itself under
# the file name in the target's property KRELO_CLIENT_LIBRARY_FILE.
include_guard(GLOBAL)

set(_krelo_client_file "libmysqlcppconn.so.7")
find_library(KRELO_CLIENT_LIBRARY NAMES ${_krelo_client_file}
  DOC "MySQL Connector/C++ 1.1 library")
if(NOT KRELO_CLIENT_LIBRARY)
  message(FATAL_ERROR "${_krelo_client_file} not found (run scripts/install-deps.sh)")
endif()
find_path(KRELO_CLIENT_INCLUDE_DIR NAMES cppconn/driver.h DOC "MySQL Connector/C++ 1.1 headers")
if(NOT KRELO_CLIENT_INCLUDE_DIR)
  message(FATAL_ERROR "Connector/C++ headers (cppconn/driver.h) not found (run scripts/install-deps.sh)")
endif()

add_library(MySQL::ConnectorCpp SHARED IMPORTED)
set_target_properties(MySQL::ConnectorCpp PROPERTIES
  IMPORTED_LOCATION "${KRELO_CLIENT_LIBRARY}"
  IMPORTED_SONAME "${_krelo_client_file}"
  INTERFACE_INCLUDE_DIRECTORIES "${KRELO_CLIENT_INCLUDE_DIR}"
  KRELO_CLIENT_LIBRARY_FILE "${_krelo_client_file}")
unset(_krelo_client_file)
