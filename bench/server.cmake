# The club server: a chat line from one member to a whole room, in process.
suiban_add_benchmark(server_bench SOURCES server_bench.cpp LIBS club_server)
