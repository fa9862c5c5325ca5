# With KT_BUILD_FUZZ (clang only) every target is compiled with the fuzzer's
# coverage instrumentation, and fuzz/ adds one libFuzzer harness per outside
# input. Configure it in a tree of its own (./run fuzz does: build-fuzz/),
# with KT_SANITIZE, so the everyday builds stay as they are.
option(KT_BUILD_FUZZ "Build the libFuzzer harnesses (clang; a build tree of its own)" OFF)
if(KT_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KT_BUILD_FUZZ needs clang (CC=clang-14 CXX=clang++-14)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
