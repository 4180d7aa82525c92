# The list report: preparing 1,000 pages (pages a second and memory), and
# preparing and printing next to ReportLab (reportlab_list.py) with the ratio.
tovani_bench(reportengine_bench ${CMAKE_CURRENT_LIST_DIR}/ReportEngineBench.cpp)
target_link_libraries(reportengine_bench PRIVATE reportengine ado)
tovani_path_constants(reportengine_bench TOVANI_BENCH_DIR ${CMAKE_CURRENT_LIST_DIR}
                      TOVANI_BENCH_BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR})
# The printing pairs wait for the queue's PDF as the printing tests do.
target_include_directories(reportengine_bench PRIVATE ${CMAKE_SOURCE_DIR}/platform/testsupport)
# The printing pair's other half: prints the list once from a fresh process.
add_executable(reportengine_print_once ${CMAKE_CURRENT_LIST_DIR}/PrintListOnce.cpp)
tovani_exe_suffix(reportengine_print_once)
target_link_options(reportengine_print_once PRIVATE -mconsole -municode)
target_link_libraries(reportengine_print_once PRIVATE reportengine ado)
target_include_directories(reportengine_print_once PRIVATE ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_SOURCE_DIR}/platform/testsupport)
add_dependencies(reportengine_bench reportengine_print_once)
