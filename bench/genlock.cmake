# genlock_bench: zantSetGenlockMode end to end, the cleanup program drawing
# under Xvfb.
add_executable(genlock_bench
  ${CMAKE_CURRENT_LIST_DIR}/genlock_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../tests/tarnwick/xvfb_server.cpp
)
target_include_directories(genlock_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/tarnwick)
target_link_libraries(genlock_bench PRIVATE zant benchmark::benchmark kt_warnings)
add_dependencies(genlock_bench Tarnwick)
