# Installs the OPC UA test server into the build tree: copies its package
# files and script, runs `npm ci` when the lock file changed since the last
# install, and lets the server create its certificate store once, so that
# the tests do not race to create it.
#
#   cmake -DSOURCE_DIR=<tests/opcua/server> -DSERVER_DIR=<build folder>
#         -DNODE=<node> -DNPM=<npm> -P InstallTestServer.cmake
foreach(var SOURCE_DIR SERVER_DIR NODE NPM)
  if(NOT ${var})
    message(FATAL_ERROR "InstallTestServer.cmake needs -D${var}=...")
  endif()
endforeach()

file(MAKE_DIRECTORY "${SERVER_DIR}")
foreach(file package.json package-lock.json server.js)
  file(COPY_FILE "${SOURCE_DIR}/${file}" "${SERVER_DIR}/${file}" ONLY_IF_DIFFERENT)
endforeach()

set(stamp "${SERVER_DIR}/node_modules/.tagwell-installed-lock.json")
set(install_needed TRUE)
if(EXISTS "${stamp}" AND EXISTS "${SERVER_DIR}/node_modules/node-opcua/package.json")
  file(SHA256 "${stamp}" installed_hash)
  file(SHA256 "${SERVER_DIR}/package-lock.json" wanted_hash)
  if(installed_hash STREQUAL wanted_hash)
    set(install_needed FALSE)
  endif()
endif()

if(install_needed)
  message(STATUS "Installing the OPC UA test server into ${SERVER_DIR} (npm ci)")
  execute_process(
    COMMAND "${NPM}" ci --no-audit --no-fund --loglevel=error
    WORKING_DIRECTORY "${SERVER_DIR}"
    RESULT_VARIABLE npm_result)
  if(NOT npm_result EQUAL 0)
    message(FATAL_ERROR "npm ci failed (${npm_result}) in ${SERVER_DIR}")
  endif()
  file(COPY_FILE "${SERVER_DIR}/package-lock.json" "${stamp}")
endif()

if(NOT EXISTS "${SERVER_DIR}/pki/own/certs/certificate.pem")
  execute_process(
    COMMAND "${NODE}" server.js --prepare-only
    WORKING_DIRECTORY "${SERVER_DIR}"
    RESULT_VARIABLE prepare_result
    OUTPUT_VARIABLE prepare_output
    ERROR_VARIABLE prepare_output)
  if(NOT prepare_result EQUAL 0)
    message(FATAL_ERROR "The OPC UA test server could not prepare its certificate store:\n${prepare_output}")
  endif()
endif()
message(STATUS "The OPC UA test server is installed in ${SERVER_DIR}")
