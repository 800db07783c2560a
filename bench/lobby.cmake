# Lobby: the room connection's frame layer.
suiban_add_benchmark(lobby_bench SOURCES lobby_net.cpp LIBS shared_protocol)
