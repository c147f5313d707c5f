# KESTRL4A and KESTRL4B end to end on the largest database, each phase timed,
# against the floor of reading the files once with plain buffered I/O.
add_executable(kestrl4-bench ${CMAKE_CURRENT_LIST_DIR}/kestrl4_bench.cpp)
target_link_libraries(kestrl4-bench PRIVATE variant_a variant_b sample)
