# Reading property-list records: a long Go game, and looking values up in it.
suiban_add_benchmark(records_bench SOURCES records_bench.cpp LIBS shared_records)
