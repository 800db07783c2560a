# The clocks and the online game model, on top of the engine.
target_sources(shogi_engine PRIVATE
  clock.h clock.cpp
  online.h online.cpp)
target_link_libraries(shogi_engine PUBLIC shared_records)

suiban_add_test(shogi_online_tests
  SOURCES
    tests/clock_test.cpp
    tests/online_harness.h
    tests/online_test.cpp
  LIBS shogi_engine)
