# Start-up: the three programs against an empty Qt main window, each started
# with the first-paint probe, in pairs.
add_executable(startup_floor)
target_sources(startup_floor PRIVATE
  startup_floor.cpp
  ${PROJECT_SOURCE_DIR}/shared/ui/firstpaint.h ${PROJECT_SOURCE_DIR}/shared/ui/firstpaint.cpp)
target_include_directories(startup_floor PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(startup_floor PRIVATE Qt6::Widgets)
set_target_properties(startup_floor PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
suiban_warnings(startup_floor)

suiban_add_benchmark(startup_bench SOURCES startup_bench.cpp)
target_compile_definitions(startup_bench PRIVATE SUIBAN_STARTUP_FLOOR="$<TARGET_FILE:startup_floor>")
add_dependencies(startup_bench startup_floor TokiGo darido Suiban assets)
