# inkdecode's command line on inputs that are no stream: a directory is
# refused with its reason (exit 2), an empty file reported as holding no
# stream (exit 1); --measure on a stream without the ramp chart says why
# (exit 1).  Run as:
#   cmake -DINKDECODE=<path> [-DEMULATOR=<runner>] -DWORK=<folder> -P inkdecode_cli.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/empty.prn "")
string(ASCII 12 form_feed)
string(ASCII 13 carriage_return)
file(WRITE ${WORK}/blank-page.prn "${form_feed}")
file(WRITE ${WORK}/no-page.prn "${carriage_return}")

function(expect args want_rc want_err)
  execute_process(COMMAND ${EMULATOR} ${INKDECODE} ${args}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc STREQUAL want_rc OR NOT err STREQUAL want_err)
    message(FATAL_ERROR "inkdecode ${args}: exit ${rc}, error \"${err}\"; expected exit ${want_rc}, \"${want_err}\"")
  endif()
endfunction()

expect("${WORK}" 2 "inkdecode: cannot read ${WORK}: Is a directory\n")
expect("${WORK}/empty.prn" 1 "inkdecode: ${WORK}/empty.prn is empty: no printer stream\n")
expect("${WORK}/blank-page.prn;--measure" 1 "inkdecode: page 1 not measured: no ramp chart: the page holds no ink\n")
expect("${WORK}/no-page.prn;--measure" 1 "inkdecode: nothing measured: the stream holds no page\n")
file(REMOVE_RECURSE ${WORK})
