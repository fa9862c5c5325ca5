# tarnwick_bench: Tarnwick's whole run under Xvfb, from process start to exit.
add_executable(tarnwick_bench
  ${CMAKE_CURRENT_LIST_DIR}/tarnwick_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../tests/tarnwick/xvfb_server.cpp
)
target_include_directories(tarnwick_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/tarnwick)
target_link_libraries(tarnwick_bench PRIVATE benchmark::benchmark kt_warnings)
target_compile_definitions(tarnwick_bench PRIVATE TARNWICK_PATH="$<TARGET_FILE:Tarnwick>")
add_dependencies(tarnwick_bench Tarnwick)
