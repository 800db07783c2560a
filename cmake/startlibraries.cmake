# Fails when a program loads Qt Network, Qt Print Support or Qt Multimedia at
# start: the programs reach them only through the modules of the program folder
# (the lobby's network module, loaded after the login window's first paint; the
# print modules, loaded at the first print; the sound module, loaded at the
# first sound). Run with -DPROGRAM=<the executable>.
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
if(dynamic MATCHES "libQt6Multimedia")
  message(FATAL_ERROR "${PROGRAM} loads Qt Multimedia at start; a sound class is named outside the sound module:\n${dynamic}")
endif()
