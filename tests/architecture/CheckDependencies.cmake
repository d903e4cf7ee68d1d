# Fails when a file includes a header of a layer it must not depend on;
# includes matching the optional fourth argument are allowed all the same.
function(check_folder folder pattern why)
  set(allowed "${ARGN}")
  file(GLOB_RECURSE files ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(file IN LISTS files)
    if(file MATCHES "/platform/qt/")
      continue()
    endif()
    file(STRINGS ${file} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](${pattern})")
    if(hits AND allowed)
      list(FILTER hits EXCLUDE REGEX "[<\"](${allowed})")
    endif()
    if(hits)
      list(APPEND offenders "${file}: ${hits}")
    endif()
  endforeach()
  if(offenders)
    string(REPLACE ";" "\n  " listing "${offenders}")
    message(SEND_ERROR "${why}:\n  ${listing}")
  endif()
endfunction()

set(qt "Q[A-Z]|Qt[A-Za-z]*/")
check_folder(platform "${qt}" "Qt included in the platform layer")
check_folder(automation "${qt}" "Qt included in the automation layer")
check_folder(core "${qt}|controls/|dialogs/|timer/|graph/" "core depends on Qt or a layer above it")
# The header-only vocabulary every deliverable may share: numbered errors and
# the message-box service.
set(shared_headers "platform/NumberedError\\.h|platform/MessageBoxService\\.h")
check_folder(timer "core/|automation/|platform/|controls/|dialogs/|graph/" "the timer library depends on another part"
             "${shared_headers}")
check_folder(graph "core/|automation/|controls/|dialogs/|timer/" "the chart depends on another part")
check_folder(cli "${qt}|controls/|dialogs/|graph/|timer/|explorer_app/" "the command-line program depends on Qt or a widget layer")
