# The device's configuration load in the simulated machine.
if(TARGET obx)
  add_executable(obx_bench ${CMAKE_CURRENT_LIST_DIR}/obx_bench.cpp)
  target_include_directories(obx_bench PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(obx_bench PRIVATE obx_core zant_core kt_platform benchmark::benchmark
                                          kt_warnings)
endif()
