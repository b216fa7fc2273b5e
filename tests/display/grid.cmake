dsoview_add_test(test_grid grid_test.cpp)
