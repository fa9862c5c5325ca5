/* gl_frame: the yardstick of Tarnwick's run. On the display $DISPLAY names it
 * opens a window, picks its pixel format with glXChooseFBConfig, makes a
 * context current, draws one frame holding one line, finishes it and exits:
 * the least a program must do to draw what Tarnwick draws. */
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <stddef.h>

enum { kWidth = 640, kHeight = 480 };

static const int kAttributes[] = {
    GLX_X_RENDERABLE, True,         GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE,
    GLX_RGBA_BIT,     GLX_DOUBLEBUFFER, True,          GLX_RED_SIZE,   8,
    GLX_GREEN_SIZE,   8,            GLX_BLUE_SIZE,     8,              None,
};

static void drawFrame(void) {
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_LINES);
    glVertex2f(-0.8f, -0.8f);
    glVertex2f(0.8f, 0.8f);
    glEnd();
    glFinish();
}

int main(void) {
    Display* display = XOpenDisplay(NULL);
    if (display == NULL)
        return 1;
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), kAttributes, &count);
    XVisualInfo* visual = configs != NULL && count > 0
                              ? glXGetVisualFromFBConfig(display, configs[0])
                              : NULL;
    if (visual == NULL)
        return 2;
    const Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes attributes = {0};
    attributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    const Window window =
        XCreateWindow(display, root, 0, 0, kWidth, kHeight, 0, visual->depth, InputOutput,
                      visual->visual, CWColormap | CWBorderPixel, &attributes);
    XMapWindow(display, window);
    GLXContext context = glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, NULL, True);
    if (context == NULL || !glXMakeCurrent(display, window, context))
        return 3;
    drawFrame();
    glXSwapBuffers(display, window);
    glXMakeCurrent(display, None, NULL);
    glXDestroyContext(display, context);
    XDestroyWindow(display, window);
    XFreeColormap(display, attributes.colormap);
    XFree(visual);
    XFree(configs);
    XCloseDisplay(display);
    return 0;
}
