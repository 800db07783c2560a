# Pictures: resampling against Qt's smooth scaling, and JPEG decoding.
suiban_add_benchmark(pictures_bench SOURCES pictures_bench.cpp LIBS shared_pictures Qt6::Gui)
