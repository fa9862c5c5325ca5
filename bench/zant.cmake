add_executable(zant_bench ${CMAKE_CURRENT_LIST_DIR}/zant_bench.cpp)
target_link_libraries(zant_bench PRIVATE zant benchmark::benchmark kt_warnings)
