dsoview_add_test(test_cursors lines_test.cpp control_test.cpp readout_test.cpp)
