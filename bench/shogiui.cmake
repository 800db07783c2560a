# The Shogi window's board display at the size of a maximised 1920 x 1080 window.
suiban_add_benchmark(shogi_ui_bench SOURCES shogiui_bench.cpp plain_draw.h LIBS shogi_ui)
