dsoview_add_test(test_decode decode_test.cpp)
