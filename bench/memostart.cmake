# The start and the windows that list every product on a data.mdb of 2,000
# products with long memos, against the same with a database tool's rules
# over them (every sound change and three columns over the memos), beside
# plain sqlite3 reading the program's fields. Needs an X display. The files
# are kept in the build folder (or TOVANI_MEMOSTART_DIR).
tovani_bench(memostart_bench ${CMAKE_CURRENT_LIST_DIR}/MemoStartBench.cpp)
target_link_libraries(memostart_bench PRIVATE app)
target_compile_definitions(memostart_bench PRIVATE TOVANI_BENCH_DATA="${CMAKE_BINARY_DIR}/bench-data"
                           TOVANI_SHARED_TESTDATA="${TOVANI_SHARED_TESTDATA}")
target_include_directories(memostart_bench PRIVATE ${CMAKE_SOURCE_DIR}/platform/testsupport)
