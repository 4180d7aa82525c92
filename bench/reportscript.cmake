# A report of 20,000 records with Sender handlers in each script language.
tovani_bench(reportscript_bench ${CMAKE_CURRENT_LIST_DIR}/ReportScriptBench.cpp)
target_link_libraries(reportscript_bench PRIVATE reportengine)
