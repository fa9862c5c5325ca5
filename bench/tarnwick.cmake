# tarnwick_bench: Tarnwick's whole run under Xvfb, from process start to exit,
# and the same run without its frames (tarnwick_setup); gl_frame, a small GL
# program drawing one frame of one line, is its yardstick.
find_package(X11 REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
add_executable(gl_frame ${CMAKE_CURRENT_LIST_DIR}/gl_frame.c)
target_link_libraries(gl_frame PRIVATE OpenGL::OpenGL OpenGL::GLX X11::X11 kt_warnings)
add_executable(tarnwick_setup ${CMAKE_CURRENT_LIST_DIR}/tarnwick_setup.cpp)
target_link_libraries(tarnwick_setup PRIVATE tarnwick_core kt_warnings)

add_executable(tarnwick_bench
  ${CMAKE_CURRENT_LIST_DIR}/tarnwick_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../tests/tarnwick/xvfb_server.cpp
)
target_include_directories(tarnwick_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/tarnwick)
target_link_libraries(tarnwick_bench PRIVATE kt_warnings)
target_compile_definitions(tarnwick_bench PRIVATE TARNWICK_PATH="$<TARGET_FILE:Tarnwick>"
                                                  TARNWICK_SETUP_PATH="$<TARGET_FILE:tarnwick_setup>"
                                                  GL_FRAME_PATH="$<TARGET_FILE:gl_frame>")
add_dependencies(tarnwick_bench Tarnwick tarnwick_setup gl_frame)
