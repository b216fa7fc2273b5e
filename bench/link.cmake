# One curve fetch over a pseudo-terminal served by the paced simulated instrument:
# the time from the key to the redrawn screen against the line's own time.
dsoview_add_bench(bench_fetch fetch_bench.cpp)
target_link_libraries(bench_fetch PRIVATE dsoview_posix dsoview_sim)
