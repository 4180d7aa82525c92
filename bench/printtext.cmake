# Report text on the PostScript printer in faces other than the print font,
# underlined and struck out, next to the same text plain in the print font.
tovani_bench(printtext_bench ${CMAKE_CURRENT_LIST_DIR}/PrintTextBench.cpp)
target_link_libraries(printtext_bench PRIVATE reportengine)
target_include_directories(printtext_bench PRIVATE ${CMAKE_SOURCE_DIR}/platform/testsupport)
