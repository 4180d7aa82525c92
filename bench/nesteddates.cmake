# The data layer's own views of dates over views (four levels, each a day
# after the one below) over 100,000 orders, each next to plain sqlite3
# computing the same dates with SQLite's own datetime.
tovani_bench(nesteddates_bench ${CMAKE_CURRENT_LIST_DIR}/NestedDateViewsBench.cpp)
target_link_libraries(nesteddates_bench PRIVATE ado)
