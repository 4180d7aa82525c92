# The memo control given one long paragraph (1 KB, the common note; 64 KB,
# 2 MB, 12 MB), wrapped and not: shown, Ctrl+End, ten pages up and down, a
# character typed at each end, a paste of 1 MB, Ctrl+A and Ctrl+C; beside a
# GTK text view on the same text and steps (gtk_text_anchor, a native
# program built here with the system's compiler). Needs an X display.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(GTK3 QUIET gtk+-3.0)
endif()
if(NOT GTK3_FOUND)
  message(STATUS "GTK 3 not found: memocontrol_bench is not built")
  return()
endif()
set(GTK_TEXT_ANCHOR ${CMAKE_CURRENT_BINARY_DIR}/gtk_text_anchor)
add_custom_command(OUTPUT ${GTK_TEXT_ANCHOR}
  COMMAND cc -O2 ${GTK3_CFLAGS} -o ${GTK_TEXT_ANCHOR} ${CMAKE_CURRENT_LIST_DIR}/GtkTextAnchor.c ${GTK3_LDFLAGS}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/GtkTextAnchor.c)
add_custom_target(gtk_text_anchor_program DEPENDS ${GTK_TEXT_ANCHOR})
tovani_bench(memocontrol_bench ${CMAKE_CURRENT_LIST_DIR}/MemoControlBench.cpp)
target_link_libraries(memocontrol_bench PRIVATE vcl)
target_compile_definitions(memocontrol_bench PRIVATE TOVANI_GTK_ANCHOR="${GTK_TEXT_ANCHOR}")
add_dependencies(memocontrol_bench gtk_text_anchor_program)
# The benchmarks keep to their own on a shared machine: no texts left in the
# temporary folder when the anchor cannot start, and the processes the
# benchmark scripts measure are those of their own prefix.
add_test(NAME bench_own_things
         COMMAND ${TOVANI_TEST_SLOT} bash ${CMAKE_CURRENT_LIST_DIR}/own_things_check.sh $<TARGET_FILE:memocontrol_bench>.so)
set_tests_properties(bench_own_things PROPERTIES TIMEOUT ${TOVANI_TEST_TIMEOUT}
                     ENVIRONMENT "${TOVANI_TEST_ENVIRONMENT}"
                     PASS_REGULAR_EXPRESSION "the benchmark scripts measure the processes of their own prefix")
