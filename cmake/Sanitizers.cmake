# With KT_SANITIZE every target is built and linked with ASan + UBSan, and
# any undefined behaviour aborts the test that hit it.
if(KT_SANITIZE AND NOT MSVC)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
