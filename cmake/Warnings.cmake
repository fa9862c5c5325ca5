# kt_warnings: the warning set every target of ours builds with.
add_library(kt_warnings INTERFACE)
if(MSVC)
  target_compile_options(kt_warnings INTERFACE /W4)
  if(KT_WERROR)
    target_compile_options(kt_warnings INTERFACE /WX)
  endif()
else()
  target_compile_options(kt_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
    -Wcast-align -Wformat=2)
  if(KT_WERROR)
    target_compile_options(kt_warnings INTERFACE -Werror)
  endif()
endif()
