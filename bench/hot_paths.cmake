# hot_paths_bench: the sim's hot paths, each beside its floor in the same run.
find_package(SQLite3 REQUIRED)
add_executable(process_init ${CMAKE_CURRENT_LIST_DIR}/process_init.c)
target_link_libraries(process_init PRIVATE zant)
add_executable(hot_paths_bench ${CMAKE_CURRENT_LIST_DIR}/hot_paths_bench.cpp)
target_link_libraries(hot_paths_bench PRIVATE zant SQLite::SQLite3 benchmark::benchmark kt_warnings)
target_compile_definitions(hot_paths_bench PRIVATE
  PROCESS_INIT_PATH="$<TARGET_FILE:process_init>")
add_dependencies(hot_paths_bench process_init)
