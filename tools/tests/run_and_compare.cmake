# Runs PROGRAM ARGS INPUT; checks the exit code (EXPECTED_CODE), the standard
# output against the file EXPECTED when given, and that the error output
# contains EXPECTED_ERROR when given.
execute_process(COMMAND ${PROGRAM} ${ARGS} ${INPUT}
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code STREQUAL EXPECTED_CODE)
  message(FATAL_ERROR "exit code ${code}, expected ${EXPECTED_CODE}\n${err}")
endif()
if(DEFINED EXPECTED)
  file(READ ${EXPECTED} want)
  if(NOT out STREQUAL want)
    message(FATAL_ERROR "output differs.\n--- got\n${out}--- expected\n${want}")
  endif()
endif()
if(DEFINED EXPECTED_ERROR)
  string(FIND "${err}" "${EXPECTED_ERROR}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "error output lacks \"${EXPECTED_ERROR}\":\n${err}")
  endif()
endif()
