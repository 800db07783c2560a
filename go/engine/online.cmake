# The clocks and the online game model, on top of the engine.
target_sources(go_engine PRIVATE
  clock.h clock.cpp
  online.h online.cpp)

suiban_add_test(go_online_tests
  SOURCES
    tests/clock_test.cpp
    tests/online_harness.h
    tests/online_test.cpp
    tests/online_game_test.cpp
  LIBS go_engine)
