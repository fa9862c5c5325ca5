// OpenGL 1.1 declarations for the program logic. On Windows the system's
// <GL/gl.h> expects two calling-convention macros that normally come from the
// platform header; they are given here so the logic stays free of it.
#pragma once

#if defined(_WIN32)
#ifndef APIENTRY
#define APIENTRY __stdcall
#endif
#ifndef WINGDIAPI
#define WINGDIAPI __declspec(dllimport)
#endif
#endif

#include <GL/gl.h>
