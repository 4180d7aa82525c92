# What a measure of a run's memory costs, beside Linux's own figures.
tovani_bench(memory_bench ${CMAKE_CURRENT_LIST_DIR}/MemoryMeasureBench.cpp)
target_link_libraries(memory_bench PRIVATE rtl)
