dsoview_add_test(test_text text_test.cpp)
