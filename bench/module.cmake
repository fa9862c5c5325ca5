# The scripting module's per-call cost (zant_module_bench.py): a floor module
# with a no-op function, and the library's own cost measured from C.
Python3_add_library(_kt_floor MODULE WITH_SOABI ${CMAKE_CURRENT_LIST_DIR}/floor_module.c)
target_link_libraries(_kt_floor PRIVATE kt_warnings)

add_executable(library_cost ${CMAKE_CURRENT_LIST_DIR}/library_cost.c)
target_link_libraries(library_cost PRIVATE zant ${CMAKE_DL_LIBS} kt_warnings)
# dlsym on the program itself finds the library's exports through libzant.so
set_target_properties(library_cost PROPERTIES ENABLE_EXPORTS ON)
