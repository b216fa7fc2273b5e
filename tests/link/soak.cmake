# The soak: fetches over a real pseudo-terminal from a misbehaving simulated instrument.
dsoview_add_test(test_soak soak_test.cpp)
target_link_libraries(test_soak PRIVATE dsoview_posix dsoview_sim)
