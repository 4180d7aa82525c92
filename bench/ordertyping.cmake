# A typist at the order editor and at a form of 40 actions: the program's
# processor time a line and a key, the keys sent as the keyboard's are.
# Needs an X display.
tovani_bench(ordertyping_bench ${CMAKE_CURRENT_LIST_DIR}/OrderTypingBench.cpp)
target_link_libraries(ordertyping_bench PRIVATE app)
