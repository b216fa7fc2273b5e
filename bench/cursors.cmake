# One cursor move with six banks on the screen: its time, and the pixels it changes.
dsoview_add_bench(bench_cursors bench_cursors.cpp)
