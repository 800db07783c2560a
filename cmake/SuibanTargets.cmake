# Helpers shared by every folder of the project.

# Our own code builds with warnings as errors.
function(suiban_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# suiban_add_library(name [STATIC] SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A library of one folder; its public headers are included as "folder/header.h"
# from the source root.
function(suiban_add_library name)
  cmake_parse_arguments(L "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC)
  target_sources(${name} PRIVATE ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_PUBLIC_LIBS} PRIVATE ${L_PRIVATE_LIBS})
  suiban_warnings(${name})
endfunction()

# suiban_add_program(name SOURCES ... LIBS ...)
# A program of the program folder (build/bin).
function(suiban_add_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name})
  target_sources(${name} PRIVATE ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SUIBAN_BIN_DIR})
  suiban_warnings(${name})
endfunction()

# suiban_add_start_libraries_test(program)
# A test that the program starts without the large libraries its modules hold.
function(suiban_add_start_libraries_test program)
  add_test(NAME ${program}_start_libraries
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${program}> -P ${PROJECT_SOURCE_DIR}/cmake/startlibraries.cmake)
endfunction()

# suiban_add_module(name SOURCES ... LIBS ... FOR target)
# A module of the program folder (build/bin/<name>, no "lib"), loaded by
# `target` at its first use with ui::loadModule; `target` learns where the
# build made it through the definition <NAME>_MODULE (for test programs that
# live elsewhere) and is built after it.
function(suiban_add_module name)
  cmake_parse_arguments(M "" "FOR" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${M_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${M_LIBS})
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${SUIBAN_BIN_DIR})
  suiban_warnings(${name})
  add_dependencies(${M_FOR} ${name})
  string(TOUPPER ${name} upper)
  target_compile_definitions(${M_FOR} PRIVATE ${upper}_MODULE="$<TARGET_FILE:${name}>")
endfunction()

# suiban_add_test(name [QT_CORE|QT_GUI] SOURCES ... [LIBS ...] [DATA_DIR dir])
# One test executable per module, all sharing one main. QT_CORE gives the tests a
# QCoreApplication, QT_GUI a QApplication on the offscreen platform. Tests see
# SUIBAN_TEST_DATA (their data folder), SUIBAN_BIN_DIR (the program folder) and
# SUIBAN_TEST_OUTPUT (a folder for screenshots and other artefacts).
function(suiban_add_test name)
  cmake_parse_arguments(T "QT_CORE;QT_GUI" "DATA_DIR" "SOURCES;LIBS" ${ARGN})
  add_executable(${name})
  target_sources(${name} PRIVATE ${T_SOURCES})
  if(T_QT_GUI)
    set(main suiban_test_main_gui)
  elseif(T_QT_CORE)
    set(main suiban_test_main_core)
  else()
    set(main suiban_test_main)
  endif()
  if(NOT T_DATA_DIR)
    set(T_DATA_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests/data)
  endif()
  target_link_libraries(${name} PRIVATE ${main} ${T_LIBS} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    SUIBAN_TEST_DATA="${T_DATA_DIR}"
    SUIBAN_BIN_DIR="${SUIBAN_BIN_DIR}"
    SUIBAN_TEST_OUTPUT="${CMAKE_BINARY_DIR}/test-output")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${SUIBAN_TEST_BIN_DIR})
  suiban_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false"
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    TIMEOUT 600)
endfunction()

# suiban_add_benchmark(name SOURCES ... LIBS ...)
function(suiban_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name})
  target_sources(${name} PRIVATE ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${name} PRIVATE
    SUIBAN_BIN_DIR="${SUIBAN_BIN_DIR}" SUIBAN_BENCH_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  suiban_warnings(${name})
endfunction()
