# The evaluation of similar's suggestions against known truth, beside the
# standard measures of likeness, on names from the known-name lists.
file(GLOB suggest_eval_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/suggest/*.cpp)
add_executable(kestrl4-suggest-eval ${suggest_eval_srcs})
target_link_libraries(kestrl4-suggest-eval PRIVATE kestrl4core knownnames sample testkit)
target_compile_definitions(kestrl4-suggest-eval PRIVATE KESTRL4_NAMES_DIR="${PROJECT_SOURCE_DIR}/names/data")
