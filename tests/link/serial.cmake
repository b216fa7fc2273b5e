# The serial line over a pseudo-terminal with the simulated instrument, and the curve fetch.
dsoview_add_test(test_serial serial_test.cpp)
target_link_libraries(test_serial PRIVATE dsoview_posix dsoview_sim)

dsoview_add_test(test_fetch fetch_test.cpp)
target_link_libraries(test_fetch PRIVATE dsoview_sim)
