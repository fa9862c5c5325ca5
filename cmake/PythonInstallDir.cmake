# Where the modules and the package install below the prefix: the
# interpreter's own site directory made relative to its prefix
# (lib/python3/dist-packages with Debian's Python), so a tree installed with
# the interpreter's prefix needs no PYTHONPATH.
execute_process(COMMAND ${Python3_EXECUTABLE} -c "import sys; print(sys.prefix)"
                OUTPUT_VARIABLE kt_python_prefix OUTPUT_STRIP_TRAILING_WHITESPACE)
file(RELATIVE_PATH kt_python_dir "${kt_python_prefix}" "${Python3_SITEARCH}")
if(kt_python_dir MATCHES "^\\.\\./" OR IS_ABSOLUTE "${kt_python_dir}" OR kt_python_dir STREQUAL "")
  set(kt_python_dir lib/python${Python3_VERSION_MAJOR}/dist-packages)
endif()
set(KT_INSTALL_PYTHONDIR ${kt_python_dir} CACHE STRING
    "Where _zant, _obx and the package kt install, relative to the prefix")
