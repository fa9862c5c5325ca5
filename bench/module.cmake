# The scripting module's per-call cost (zant_module_bench.py): a peer module
# whose function parses the same argument and calls the same library function.
Python3_add_library(_kt_floor MODULE WITH_SOABI ${CMAKE_CURRENT_LIST_DIR}/floor_module.c)
target_link_libraries(_kt_floor PRIVATE zant kt_warnings)
