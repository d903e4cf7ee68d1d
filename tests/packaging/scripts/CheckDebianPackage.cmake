# Builds the Debian package with cpack, checks its name and control fields,
# unpacks it with dpkg -x into a scratch root and checks the files there as
# CheckInstalledTree.cmake checks an installed tree (with PREFIX = root/usr).
#
#   cmake -DCPACK=cpack -DBUILD_DIR=... -DSCRATCH=... -DVERSION=1.0.0
#         -DSOVERSION=1 -DLIBDIR=lib -DMANIFEST=... -DPROGRAMS=...
#         [-DDESIGNER_PLUGIN=...] -P CheckDebianPackage.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})

execute_process(COMMAND ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${SCRATCH}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack -G DEB failed (${result}):\n${output}")
endif()

execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE)
set(deb ${SCRATCH}/tagwell_${VERSION}_${arch}.deb)
if(NOT EXISTS ${deb})
  file(GLOB made ${SCRATCH}/*.deb)
  message(FATAL_ERROR "cpack did not make ${deb}; it made: ${made}\n${output}")
endif()

function(control_field name output)
  execute_process(COMMAND dpkg-deb --field ${deb} ${name}
    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${output} "${value}" PARENT_SCOPE)
endfunction()

set(failures)
control_field(Package package)
control_field(Version version)
control_field(Architecture architecture)
control_field(Depends depends)
if(NOT package STREQUAL "tagwell")
  list(APPEND failures "Package is '${package}'")
endif()
if(NOT version STREQUAL VERSION)
  list(APPEND failures "Version is '${version}'")
endif()
if(NOT architecture STREQUAL arch)
  list(APPEND failures "Architecture is '${architecture}'")
endif()
# From dpkg-shlibdeps: the system libraries the binaries link, with versions.
foreach(dependency libc6 libstdc\\+\\+6 libqt6core6 libqt6gui6 libqt6widgets6)
  if(NOT depends MATCHES "(^|, )${dependency} \\(>= [^)]+\\)")
    list(APPEND failures "Depends lacks a versioned ${dependency}: '${depends}'")
  endif()
endforeach()
# The package's own libraries are inside it, not dependencies.
if(depends MATCHES "tagwell|pacetick|lumaplot")
  list(APPEND failures "Depends names the package's own libraries: '${depends}'")
endif()
if(failures)
  list(JOIN failures "\n  " listing)
  message(FATAL_ERROR "${deb} has wrong control fields:\n  ${listing}")
endif()

set(root ${SCRATCH}/root)
execute_process(COMMAND dpkg -x ${deb} ${root} RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg -x ${deb} failed (${result}):\n${errors}")
endif()

set(PREFIX ${root}/usr)
include(${CMAKE_CURRENT_LIST_DIR}/CheckInstalledTree.cmake)
