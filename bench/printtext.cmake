# Report text on the PostScript printer in faces other than the print font,
# underlined and struck out, next to the same text plain in the print font.
tovani_bench(printtext_bench ${CMAKE_CURRENT_LIST_DIR}/PrintTextBench.cpp)
target_link_libraries(printtext_bench PRIVATE reportengine)
# (It waits for the queue's PDF as the printing tests do, by the tests' work clock.)
target_link_libraries(printtext_bench PRIVATE tovani_testsupport)
