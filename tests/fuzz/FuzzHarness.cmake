# tagwell_add_fuzz_harness(NAME <name> SOURCES <files>... [LIBRARIES <targets>...]
#                          CORPUS <folder> [DICTIONARY <file>])
#
# A fuzz harness is a source file that defines
#   extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
# and aborts (a failed check) when an input breaks a property it checks.
#
# In the normal build the harness is compiled with a small replay main
# (ReplayMain.cpp) into fuzz_<name>, and the test Fuzz.<name>.ReplaysItsCorpus
# runs every file of the checked-in corpus through it: a finding that was
# added to the corpus stays fixed.
#
# Configured with clang and -DTAGWELL_FUZZ=ON, fuzz_<name> is a libFuzzer
# program instead (-fsanitize=fuzzer,address,undefined), and the whole tree
# is built with coverage and the sanitizers, so that the code under test is
# seen by the fuzzer whether it comes as SOURCES or as LIBRARIES. Run it with
# scripts/fuzz.sh <name> <seconds>; it finds its corpus and dictionary through
# fuzz_<name>.corpus and fuzz_<name>.dict beside it.
#
# SOURCES may list files of the code under test as well as the harness, which
# keeps a harness from having to build a whole library.

function(tagwell_add_fuzz_harness)
  cmake_parse_arguments(F "" "NAME;CORPUS;DICTIONARY" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT F_NAME OR NOT F_SOURCES OR NOT F_CORPUS)
    message(FATAL_ERROR "tagwell_add_fuzz_harness needs NAME, SOURCES and CORPUS")
  endif()
  get_filename_component(corpus "${F_CORPUS}" ABSOLUTE)
  if(NOT IS_DIRECTORY "${corpus}")
    message(FATAL_ERROR "tagwell_add_fuzz_harness(${F_NAME}): no corpus folder ${corpus}")
  endif()

  set(target fuzz_${F_NAME})
  if(TAGWELL_FUZZ)
    add_executable(${target} ${F_SOURCES})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${target}.corpus "${corpus}\n")
    if(F_DICTIONARY)
      get_filename_component(dictionary "${F_DICTIONARY}" ABSOLUTE)
      file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${target}.dict "${dictionary}\n")
    endif()
  else()
    add_executable(${target} ${F_SOURCES} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ReplayMain.cpp)
  endif()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  if(F_LIBRARIES)
    target_link_libraries(${target} PRIVATE ${F_LIBRARIES})
  endif()

  # Both kinds of program take corpus folders as arguments; libFuzzer runs
  # each input once and stops with -runs=0.
  if(TAGWELL_FUZZ)
    add_test(NAME Fuzz.${F_NAME}.ReplaysItsCorpus COMMAND ${target} -runs=0 ${corpus})
  else()
    add_test(NAME Fuzz.${F_NAME}.ReplaysItsCorpus COMMAND ${target} ${corpus})
  endif()
endfunction()
