# kestrl4 list, check and similar on the largest database, each run as the
# real binary, against the floor of reading the three files once.
add_executable(kestrl4-tool-bench ${CMAKE_CURRENT_LIST_DIR}/tool_bench.cpp)
target_link_libraries(kestrl4-tool-bench PRIVATE sample)
add_dependencies(kestrl4-tool-bench kestrl4)
target_compile_definitions(kestrl4-tool-bench PRIVATE KESTRL4_TOOL="$<TARGET_FILE:kestrl4>")
