# A JPEG of printing inks through the editors' GDI+ picture and a phone's
# photo through the product window's picture page, beside libjpeg decoding
# the same file, and the picture stored as PNG beside libpng encoding its
# pixels. Needs an X display (Wine's GDI+).
get_filename_component(JPEG_BENCH_LIB_HINT ${BENCHMARK_LIB} DIRECTORY)
find_library(JPEG_BENCH_PNG_LIB NAMES png16 png HINTS ${JPEG_BENCH_LIB_HINT})
if(TARGET cxeditors AND JPEG_BENCH_PNG_LIB)
  # The product window's picture reader is the program's own (app/PictureFiles.cpp).
  tovani_bench(jpeg_bench ${CMAKE_CURRENT_LIST_DIR}/JpegBench.cpp ${CMAKE_CURRENT_LIST_DIR}/JpegBenchLibjpeg.cpp
               ${CMAKE_CURRENT_LIST_DIR}/PngBenchLibpng.cpp ${CMAKE_SOURCE_DIR}/app/PictureFiles.cpp)
  target_include_directories(jpeg_bench PRIVATE ${CMAKE_SOURCE_DIR}/app)
  # libjpeg's and libpng's headers clash with the Windows ones: those files are Linux code.
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/JpegBenchLibjpeg.cpp ${CMAKE_CURRENT_LIST_DIR}/PngBenchLibpng.cpp
    PROPERTIES COMPILE_OPTIONS "-U_WIN32;-U_WIN64;-UWIN32;-UWIN64")
  target_link_libraries(jpeg_bench PRIVATE cxeditors jpeg ${JPEG_BENCH_PNG_LIB})
endif()
