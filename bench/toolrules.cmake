# The program's jobs on a data.mdb of 1,300,000 orders to which a database
# tool added computed columns, against the same jobs on the file without
# them. The two files are kept in the build folder (or TOVANI_TOOLRULES_DIR).
tovani_bench(toolrules_bench ${CMAKE_CURRENT_LIST_DIR}/ToolRulesBench.cpp)
target_link_libraries(toolrules_bench PRIVATE app)
target_compile_definitions(toolrules_bench PRIVATE TOVANI_BENCH_DATA="${CMAKE_BINARY_DIR}/bench-data")
