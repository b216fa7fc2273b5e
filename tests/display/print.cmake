# The screen print on the memory printer and on the real printer device.
dsoview_add_test(test_print print_test.cpp)
target_link_libraries(test_print PRIVATE dsoview_posix)

# escp2png run as a command on streams from the screen print; the pages read back with libpng.
find_package(PNG REQUIRED)
dsoview_add_test(test_escp2png escp2png_test.cpp)
target_link_libraries(test_escp2png PRIVATE PNG::PNG)
target_compile_definitions(test_escp2png PRIVATE ESCP2PNG="$<TARGET_FILE:escp2png>")
add_dependencies(test_escp2png escp2png)
