dsoview_add_test(test_plot plot_test.cpp)
