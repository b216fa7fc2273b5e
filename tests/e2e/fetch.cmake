# dsoview-demo in a private Xvfb: two curves fetched from the simulated oscilloscope.
add_test(NAME e2e_fetch
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/fetch_test.py $<TARGET_FILE:dsoview-demo>)
set_tests_properties(e2e_fetch PROPERTIES TIMEOUT 90)
