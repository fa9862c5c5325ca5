# With KT_SANITIZE every target is built and linked with ASan + UBSan, and
# any undefined behaviour aborts the test that hit it. Float-to-integer
# conversions out of range are checked too (not part of "undefined" in GCC).
if(KT_SANITIZE AND NOT MSVC)
  add_compile_options(-fsanitize=address,undefined,float-cast-overflow
                      -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
