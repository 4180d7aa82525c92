# The data layer's reads of a file whose products carry a tool's rules over
# their memos (2,000 products, memos of 1 to 200 KB), each next to plain
# sqlite3 running the same statement on the same file.
tovani_bench(memorules_bench ${CMAKE_CURRENT_LIST_DIR}/MemoRulesBench.cpp)
target_link_libraries(memorules_bench PRIVATE ado)
target_compile_definitions(memorules_bench PRIVATE TOVANI_BENCH_DATA="${CMAKE_BINARY_DIR}/bench-data"
                                                   TOVANI_SHARED_TESTDATA="${TOVANI_SHARED_TESTDATA}")
target_include_directories(memorules_bench PRIVATE ${CMAKE_SOURCE_DIR}/platform/testsupport)
