# Go engine: loading and replaying a long record, random playouts.
suiban_add_benchmark(go_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/go_bench.cpp LIBS go_engine)
