# The cursor menu in a private Xvfb: a fetched curve, F7, F2, F6 moves the right cursor.
add_test(NAME e2e_cursors
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/cursors_test.py
                 $<TARGET_FILE:dsoview-demo> ${PROJECT_BINARY_DIR}/src/platform/font_table.cpp)
set_tests_properties(e2e_cursors PROPERTIES TIMEOUT 60)
