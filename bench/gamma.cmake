# zantSetGammaValues on a board adapter, and the ramp computation with and
# without one curve shared between colours of the same gamma.
add_executable(gamma_bench ${CMAKE_CURRENT_LIST_DIR}/gamma_bench.cpp)
target_include_directories(gamma_bench PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(gamma_bench PRIVATE zant_core benchmark::benchmark kt_warnings)
