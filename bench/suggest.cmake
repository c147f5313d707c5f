# The evaluation of similar's suggestions against known truth, beside the
# standard measures of likeness, on names from the known-name lists.
file(GLOB suggest_eval_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/suggest/*.cpp)
add_executable(kestrl4-suggest-eval ${suggest_eval_srcs})
target_link_libraries(kestrl4-suggest-eval PRIVATE kestrl4core knownnames sample testkit)
target_compile_definitions(kestrl4-suggest-eval PRIVATE KESTRL4_NAMES_DIR="${PROJECT_SOURCE_DIR}/names/data")
# g++ 12, optimising, takes the short strings this file builds a letter at a
# time for uninitialized inside libstdc++'s inlined copy (-Wmaybe-uninitialized,
# a false positive of that compiler); off for that file and compiler alone.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/suggest/baselines.cpp PROPERTIES COMPILE_OPTIONS
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-maybe-uninitialized>)
