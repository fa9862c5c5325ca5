# Builds whose programs run under an emulator (a toolchain that sets
# CMAKE_CROSSCOMPILING_EMULATOR, such as toolchains/linux-i686.cmake). ctest
# and the test discovery start the build's programs through the emulator by
# themselves; a program that a test or another program starts by its path
# goes through a launcher instead.

# kt_program_path(<var> <target>): sets <var> to the path by which a test or
# another program starts the executable <target>: its file, or, in a build
# that runs under an emulator, a launcher script emulated/<target> that runs
# the file there under the launcher's own name (its argv[0] is the path it was
# started by, so a program that starts itself again by that name goes through
# the launcher too). The value may hold a generator expression.
function(kt_program_path var target)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(${var} "$<TARGET_FILE:${target}>" PARENT_SCOPE)
    return()
  endif()
  set(launcher ${PROJECT_BINARY_DIR}/emulated/${target})
  set(${var} ${launcher} PARENT_SCOPE)
  # One launcher per program, however many places ask for it.
  get_property(made GLOBAL PROPERTY kt_launcher_${target} SET)
  if(made)
    return()
  endif()
  set_property(GLOBAL PROPERTY kt_launcher_${target} ${launcher})
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
  file(GENERATE OUTPUT ${launcher}
    CONTENT "#!/bin/sh\n# ${target} of this build, run by the emulator.\nexec ${emulator} -0 \"$0\" \"$<TARGET_FILE:${target}>\" \"$@\"\n"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                     WORLD_READ WORLD_EXECUTE)
endfunction()
