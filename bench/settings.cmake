find_package(SQLite3 REQUIRED)
add_executable(settings_bench ${CMAKE_CURRENT_LIST_DIR}/settings_bench.cpp)
target_link_libraries(settings_bench PRIVATE zant SQLite::SQLite3 benchmark::benchmark kt_warnings)
