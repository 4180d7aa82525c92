# Writing a 100,000-row workbook next to XlsxWriter (xlsxwriter_rows.py),
# the result read back with openpyxl (xlsx_readback.py).
tovani_bench(workbook_bench ${CMAKE_CURRENT_LIST_DIR}/WorkbookBench.cpp)
target_link_libraries(workbook_bench PRIVATE office)
tovani_path_constants(workbook_bench TOVANI_BENCH_DIR ${CMAKE_CURRENT_LIST_DIR})
# Peak memory is read as the tests read it.
target_include_directories(workbook_bench PRIVATE ${CMAKE_SOURCE_DIR}/platform/testsupport)
