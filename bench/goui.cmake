# The Go window's board display.
suiban_add_benchmark(go_ui_bench
  SOURCES go_ui_bench.cpp plain_draw.h
  LIBS go_ui)
