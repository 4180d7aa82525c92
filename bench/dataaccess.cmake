# The ADO datasets over SQLite, each next to a plain anchor doing the same
# work: reading every field of a 100,000-row query, writing 10,000 new rows
# with UpdateBatch, sorting and filtering those rows (std::sort with ICU
# collation keys; a sqlite3 select with the same condition). Besides:
# deletes in datasets of growing size, Jet SQL translation of growing texts,
# a view the data layer stored read by plain sqlite3 (against the form
# earlier builds stored, and against a plain query of the same text).
tovani_bench(dataaccess_bench ${CMAKE_CURRENT_LIST_DIR}/DataAccessBench.cpp
             ${CMAKE_CURRENT_LIST_DIR}/CxDataSortAnchorIcu.cpp)
# (CxDataSortAnchorIcu.cpp is Linux code: see cxdatacontroller.cmake.)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/CxDataSortAnchorIcu.cpp
  PROPERTIES COMPILE_OPTIONS "-U_WIN32;-U_WIN64;-UWIN32;-UWIN64")
target_link_libraries(dataaccess_bench PRIVATE ado icui18n icuuc)
