# The board link: a command's round trip lobby -> board -> lobby over the real
# link, and starting a board program until its link answers.
suiban_add_benchmark(link_bench SOURCES link_bench.cpp LIBS shared_link)
target_compile_definitions(link_bench PRIVATE SUIBAN_LINK_TEST_BOARD="$<TARGET_FILE:link_test_board>")
add_dependencies(link_bench link_test_board TokiGo darido)
