# Fails when the program loads Qt Network or Qt Print Support at start: the
# lobby reaches them only through the network module (lobby/net/netmodule.h),
# loaded after the login window's first paint, and the print module
# (lobby/printmodule.h), loaded at the first print. Run with
# -DPROGRAM=<the Suiban executable>.
find_program(READELF readelf REQUIRED)
execute_process(COMMAND ${READELF} -d ${PROGRAM} OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "readelf could not read ${PROGRAM}")
endif()
if(NOT dynamic MATCHES "libQt6Core")
  message(FATAL_ERROR "no libraries listed for ${PROGRAM}:\n${dynamic}")
endif()
if(dynamic MATCHES "libQt6Network")
  message(FATAL_ERROR "${PROGRAM} loads Qt Network at start; a Qt Network class is named outside the network module:\n${dynamic}")
endif()
if(dynamic MATCHES "libQt6PrintSupport")
  message(FATAL_ERROR "${PROGRAM} loads Qt Print Support at start; a printing class is named outside the print module:\n${dynamic}")
endif()
