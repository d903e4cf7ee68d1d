# Builds a program with nothing but the compiler and the flags pkg-config
# gives for an installed Tagwell, then runs it.
#
#   cmake -DPREFIX=... -DLIBDIR=lib -DVERSION=1.0.0 -DSOURCE=... -DBUILD=...
#         -DCOMPILER=c++ [-DLAUNCHER=ccache] -P BuildWithPkgConfig.cmake
cmake_minimum_required(VERSION 3.25)

set(ENV{PKG_CONFIG_PATH} ${PREFIX}/${LIBDIR}/pkgconfig)
set(ENV{QT_QPA_PLATFORM} offscreen)
file(REMOVE_RECURSE ${BUILD})
file(MAKE_DIRECTORY ${BUILD})

function(pkg_config output)
  execute_process(COMMAND pkg-config ${ARGN} RESULT_VARIABLE result
    OUTPUT_VARIABLE text ERROR_VARIABLE errors OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "pkg-config ${ARGN} failed (${result}):\n${errors}")
  endif()
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

foreach(library TagwellControls Pacetick Lumaplot)
  pkg_config(version --modversion ${library})
  if(NOT version STREQUAL VERSION)
    message(FATAL_ERROR "pkg-config gives ${library} version '${version}', not ${VERSION}")
  endif()
  pkg_config(libdir --variable=libdir ${library})
  get_filename_component(libdir ${libdir} REALPATH)
  get_filename_component(expected ${PREFIX}/${LIBDIR} REALPATH)
  if(NOT libdir STREQUAL expected)
    message(FATAL_ERROR "pkg-config places ${library} in ${libdir}, not in ${expected}")
  endif()
endforeach()

pkg_config(cflags --cflags TagwellControls)
pkg_config(libs --libs TagwellControls)
separate_arguments(cflags UNIX_COMMAND "${cflags}")
separate_arguments(libs UNIX_COMMAND "${libs}")
set(object ${BUILD}/pkgconfig_program.o)
set(program ${BUILD}/pkgconfig_program)

function(run_compiler what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} with the flags of pkg-config failed (${result}):\n${output}")
  endif()
endfunction()

run_compiler("Compiling" ${LAUNCHER} ${COMPILER} -std=c++20 ${cflags} -c ${SOURCE} -o ${object})
run_compiler("Linking" ${COMPILER} ${object} ${libs} -Wl,-rpath,${PREFIX}/${LIBDIR} -o ${program})

execute_process(COMMAND ${program} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message(STATUS "${output}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The program built with pkg-config exited with ${result}")
endif()
