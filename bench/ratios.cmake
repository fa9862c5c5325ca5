# ratios_bench: the library's hot paths, each in turns with its floor, through
# the shipped libzant.so; process_init is the fresh process it starts.
find_package(SQLite3 REQUIRED)
find_package(nlohmann_json REQUIRED)
add_executable(process_init ${CMAKE_CURRENT_LIST_DIR}/process_init.c)
target_link_libraries(process_init PRIVATE zant)
add_executable(ratios_bench ${CMAKE_CURRENT_LIST_DIR}/ratios_bench.cpp)
target_link_libraries(ratios_bench PRIVATE SQLite::SQLite3 nlohmann_json::nlohmann_json
                                           ${CMAKE_DL_LIBS} kt_warnings)
target_include_directories(ratios_bench PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_compile_definitions(ratios_bench PRIVATE
  PROCESS_INIT_PATH="$<TARGET_FILE:process_init>" ZANT_LIBRARY="$<TARGET_FILE:zant>")
add_dependencies(ratios_bench process_init zant)
