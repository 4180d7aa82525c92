# The memo control given one long paragraph (64 KB, 256 KB, 2 MB, 12 MB; and
# a short note of 1 KB, the common form):
# shown, scrolled to its end, a character typed, a paste of 1 MB; beside
# Wine's notepad with word wrap on the same text. Needs an X display.
tovani_bench(memocontrol_bench ${CMAKE_CURRENT_LIST_DIR}/MemoControlBench.cpp)
target_link_libraries(memocontrol_bench PRIVATE vcl)
