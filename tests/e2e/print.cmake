# dsoview-demo in a private Xvfb: F2 appends the screen print to dsoview-print.prn, and
# escp2png turns it into the picture on the screen.
add_test(NAME e2e_print
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/print_test.py
                 $<TARGET_FILE:dsoview-demo> $<TARGET_FILE:escp2png>)
set_tests_properties(e2e_print PROPERTIES TIMEOUT 90)
