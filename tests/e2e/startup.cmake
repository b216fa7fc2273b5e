# dsoview in a private Xvfb, driven by xdotool: start-up screen, F1, q, and window close.
foreach(case keys resize close-main close-source close-cursor)
    add_test(NAME e2e_startup_${case}
             COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/startup_test.py
                     $<TARGET_FILE:dsoview> ${case})
    set_tests_properties(e2e_startup_${case} PROPERTIES TIMEOUT 60)
endforeach()
# Closing and typing while a curve comes in need an instrument that answers: the demo's.
foreach(case close-fetch type-ahead)
    add_test(NAME e2e_startup_${case}
             COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/startup_test.py
                     $<TARGET_FILE:dsoview-demo> ${case})
    set_tests_properties(e2e_startup_${case} PROPERTIES TIMEOUT 60)
endforeach()
