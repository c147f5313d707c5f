# kestrl4 review on the largest database: opening it to the first screen,
# and the time from a key to the next screen, on the console in memory.
add_executable(kestrl4-review-bench ${CMAKE_CURRENT_LIST_DIR}/review_bench.cpp)
target_link_libraries(kestrl4-review-bench PRIVATE review sample)
