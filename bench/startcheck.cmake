# The start check on a data.mdb of about 200 MB with a column the file
# computes for each order, next to plain sqlite3 doing the same reads.
tovani_bench(startcheck_bench ${CMAKE_CURRENT_LIST_DIR}/StartCheckBench.cpp)
target_link_libraries(startcheck_bench PRIVATE app)
