# A move's path through the whole system beside the floor of this machine:
# loopback wake-ups between processes, one hop and the move's four hops
# (movepath_bench.cpp), and the move itself from a click on one TokiGo to the
# other TokiGo through lobby, club server and lobby (go_online_bench.cpp).
suiban_add_benchmark(movepath_bench
  SOURCES
    movepath_bench.cpp
    go_online_bench.cpp
    online_bench_common.h online_bench_common.cpp
    ${PROJECT_SOURCE_DIR}/tests/system/systemfixture.h ${PROJECT_SOURCE_DIR}/tests/system/systemfixture.cpp
    ${PROJECT_SOURCE_DIR}/lobby/tests/lobbyfixture.h ${PROJECT_SOURCE_DIR}/lobby/tests/lobbyfixture.cpp
  LIBS lobby_ui Qt6::Test)
add_dependencies(movepath_bench TokiGo clubd assets)
