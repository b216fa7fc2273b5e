dsoview_add_test(test_surface surface_test.cpp)
