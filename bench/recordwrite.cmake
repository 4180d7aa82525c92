# Writes of records through the ADO datasets (edits posted at once, deletes,
# UpdateBatch, the first edit of a list, a tool's table keyed by a collated
# text), each beside plain sqlite3 doing the same writes.
tovani_bench(recordwrite_bench ${CMAKE_CURRENT_LIST_DIR}/RecordWriteBench.cpp)
target_link_libraries(recordwrite_bench PRIVATE ado)
