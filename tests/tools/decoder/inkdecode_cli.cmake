# inkdecode's command line on inputs that are no stream: a directory is
# refused with its reason (exit 2), an empty file reported as holding no
# stream (exit 1).  Run as:
#   cmake -DINKDECODE=<path> [-DEMULATOR=<runner>] -DWORK=<folder> -P inkdecode_cli.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/empty.prn "")

function(expect args want_rc want_err)
  execute_process(COMMAND ${EMULATOR} ${INKDECODE} ${args}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc STREQUAL want_rc OR NOT err STREQUAL want_err)
    message(FATAL_ERROR "inkdecode ${args}: exit ${rc}, error \"${err}\"; expected exit ${want_rc}, \"${want_err}\"")
  endif()
endfunction()

expect("${WORK}" 2 "inkdecode: cannot read ${WORK}: Is a directory\n")
expect("${WORK}/empty.prn" 1 "inkdecode: ${WORK}/empty.prn is empty: no printer stream\n")
file(REMOVE_RECURSE ${WORK})
