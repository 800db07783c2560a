# Shogi engine: reading and replaying a long record, and the destinations the
# board marks when a piece is picked up.
suiban_add_benchmark(shogi_bench SOURCES shogi_bench.cpp LIBS shogi_engine)
