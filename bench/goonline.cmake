# A Go move through the whole system: click, link, lobby, club server, lobby,
# link, the opponent's board (two real TokiGo processes and a real clubd).
suiban_add_benchmark(go_online_bench
  SOURCES
    go_online_bench.cpp
    online_bench_common.h online_bench_common.cpp
    ${PROJECT_SOURCE_DIR}/tests/system/systemfixture.h ${PROJECT_SOURCE_DIR}/tests/system/systemfixture.cpp
    ${PROJECT_SOURCE_DIR}/lobby/tests/lobbyfixture.h ${PROJECT_SOURCE_DIR}/lobby/tests/lobbyfixture.cpp
  LIBS lobby_ui Qt6::Test)
add_dependencies(go_online_bench TokiGo clubd assets)
