# The device's configuration load through the shipped libobx.so.
if(TARGET obx)
  add_executable(obx_bench ${CMAKE_CURRENT_LIST_DIR}/obx_bench.cpp)
  target_include_directories(obx_bench PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/include)
  target_link_libraries(obx_bench PRIVATE kt_platform ${CMAKE_DL_LIBS} kt_warnings)
  target_compile_definitions(obx_bench PRIVATE OBX_LIBRARY="$<TARGET_FILE:obx>")
  add_dependencies(obx_bench obx)
endif()
