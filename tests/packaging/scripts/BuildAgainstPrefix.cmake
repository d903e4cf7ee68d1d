# Configures and builds a project that finds Tagwell with find_package, given
# nothing but the install prefix, then runs one of its programs if asked.
#
#   cmake -DSOURCE=... -DBUILD=... -DPREFIX=... -DGENERATOR=Ninja
#         [-DLAUNCHER=ccache] [-DJOBS=2] [-DRUN="program;arg;..."]
#         -P BuildAgainstPrefix.cmake
#
# The program runs in BUILD with QT_QPA_PLATFORM=offscreen and must exit 0.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${BUILD})
set(configure_options -G "${GENERATOR}" -DCMAKE_PREFIX_PATH=${PREFIX})
if(LAUNCHER)
  list(APPEND configure_options -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()
if(NOT JOBS)
  set(JOBS 1)
endif()

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}")
  endif()
  message(STATUS "${what}: done")
endfunction()

run_step("Configuring ${SOURCE} against ${PREFIX}"
  ${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} ${configure_options})
run_step("Building ${SOURCE}" ${CMAKE_COMMAND} --build ${BUILD} --parallel ${JOBS})

if(RUN)
  list(POP_FRONT RUN program)
  set(ENV{QT_QPA_PLATFORM} offscreen)
  execute_process(COMMAND ${BUILD}/${program} ${RUN} WORKING_DIRECTORY ${BUILD}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  message(STATUS "${program} ${RUN}:\n${output}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${program} exited with ${result}")
  endif()
endif()
