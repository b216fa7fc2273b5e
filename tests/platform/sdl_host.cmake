# The window host on SDL's dummy video driver: needs no display.
dsoview_add_test(test_sdl_host sdl_host_test.cpp)
target_link_libraries(test_sdl_host PRIVATE dsoview_sdl)
