# Windows builds with mingw-w64 (cmake/toolchains/): every program and DLL
# carries the compiler's run-time statically, so it needs only the system's
# own DLLs, and the linker's warnings are errors as the compiler's are.
if(NOT MINGW)
  return()
endif()

add_link_options(-static)
# Programs and DLLs side by side, as they are installed: a program finds the
# DLLs it imports in its own folder.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
if(KT_WERROR)
  add_link_options(LINKER:--fatal-warnings)
endif()

# The i686 compiler decorates standard-call names (zantInit@0); x86_64 has
# no decoration.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(KT_WINDOWS_DECORATED ON)
else()
  set(KT_WINDOWS_DECORATED OFF)
endif()

if(KT_WINDOWS_DECORATED AND NOT CMAKE_DLLTOOL)
  message(FATAL_ERROR "The i686 build needs the toolchain's dlltool")
endif()

# kt_windows_exports(target def): the DLL exports exactly the names of `def`
# (written name@bytes), undecorated. On i686 the import library keeps the
# decorated names, so that a caller compiled against the header links against
# it; on x86_64 the names are used as they stand without @bytes.
function(kt_windows_exports target def)
  get_filename_component(name ${def} NAME)
  set(used ${CMAKE_CURRENT_BINARY_DIR}/${name})
  file(READ ${def} text)
  if(NOT KT_WINDOWS_DECORATED)
    string(REGEX REPLACE "@[0-9]+" "" text "${text}")
  endif()
  file(CONFIGURE OUTPUT ${used} CONTENT "${text}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
  target_sources(${target} PRIVATE ${used})
  if(KT_WINDOWS_DECORATED)
    target_link_options(${target} PRIVATE LINKER:--kill-at)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_DLLTOOL} --kill-at --def ${used} --dllname $<TARGET_FILE_NAME:${target}>
              --output-lib $<TARGET_LINKER_FILE:${target}>
      COMMENT "Import library of ${target} with the decorated names"
      VERBATIM)
  endif()
endfunction()
