# Record reads and writes through the DOS file services against raw pread/pwrite.
add_executable(kestrl4-files-bench ${CMAKE_CURRENT_LIST_DIR}/files_bench.cpp)
target_link_libraries(kestrl4-files-bench PRIVATE platform)
