#!/usr/bin/env python3
"""Runs Tarnwick.exe under Wine on the session's X display and watches the
screen while it runs, as the Linux test watches Tarnwick. The program asks
for a client area of 1 pixel and sizes its window for it with the extended
style WS_EX_CLIENTEDGE, whose edge is 2 pixels a side on Windows: the window is
5 pixels square, 10 pixels from the screen's top right corner. Its frames
clear the window yellow and draw the line through the viewport's centre.
The viewport is 1 pixel, at the window's bottom left, unless the system's
WM_WINDOWPOSCHANGED reaches the program while its context exists (the
viewport is then the client area plus one); under Wine that depends on
timing, so the line's colour is looked for anywhere in the window. The
program exits 0 and reports nothing.

  tarnwick_under_wine.py TARNWICK_EXE   (run through wine_session.sh env)
"""
import ctypes
import os
import subprocess
import sys
import time

TITLE = b"OpenGL Test"
LINE_COLOUR = 0xFF8080  # (1.0, 0.5, 0.5)
CLEAR_COLOUR = 0xFFFF00  # yellow
WINDOW_SIDE = 1 + 2 * 2  # the client pixel and the client edge on both sides
IS_VIEWABLE = 2
Z_PIXMAP = 2


class WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("c_class", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


def xlib():
    x = ctypes.CDLL("libX11.so.6")
    display, window = ctypes.c_void_p, ctypes.c_ulong
    x.XOpenDisplay.restype = display
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = window
    x.XDefaultRootWindow.argtypes = [display]
    x.XQueryTree.argtypes = [display, window, ctypes.POINTER(window), ctypes.POINTER(window),
                             ctypes.POINTER(ctypes.POINTER(window)), ctypes.POINTER(ctypes.c_uint)]
    x.XFetchName.argtypes = [display, window, ctypes.POINTER(ctypes.c_char_p)]
    x.XGetWindowAttributes.argtypes = [display, window, ctypes.POINTER(WindowAttributes)]
    x.XGetImage.restype = ctypes.c_void_p
    x.XGetImage.argtypes = [display, window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XGetPixel.restype = ctypes.c_ulong
    x.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    x.XDestroyImage.argtypes = [ctypes.c_void_p]
    x.XFree.argtypes = [ctypes.c_void_p]
    x.XSync.argtypes = [display, ctypes.c_int]
    return x


# Windows come and go while we look: an X error about one that has just gone
# is expected, and only makes that look fail.
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)


class Screen:
    def __init__(self):
        self.x = xlib()
        self.x.XSetErrorHandler(ERROR_HANDLER)
        self.display = self.x.XOpenDisplay(None)
        if not self.display:
            sys.exit(f"cannot open the X display {os.environ.get('DISPLAY')}")
        self.root = self.x.XDefaultRootWindow(self.display)

    def top_level_windows(self):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.display, self.root, ctypes.byref(root),
                                 ctypes.byref(parent), ctypes.byref(children),
                                 ctypes.byref(count)):
            return []
        windows = [children[i] for i in range(count.value)]
        if count.value:
            self.x.XFree(children)
        return windows

    def title(self, window):
        name = ctypes.c_char_p()
        if not self.x.XFetchName(self.display, window, ctypes.byref(name)):
            return None
        title = name.value
        self.x.XFree(name)
        return title

    def attributes(self, window):
        attributes = WindowAttributes()
        if not self.x.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)):
            return None
        return attributes

    def colours(self, x, y, width, height):
        """The colours on the screen in the rectangle, or None."""
        image = self.x.XGetImage(self.display, self.root, x, y, width, height, 0xFFFFFFFF,
                                 Z_PIXMAP)
        if not image:
            return None
        found = {self.x.XGetPixel(image, i, j) & 0xFFFFFF
                 for i in range(width) for j in range(height)}
        self.x.XDestroyImage(image)
        return found

    def screen_width(self):
        return self.attributes(self.root).width

    def look(self):
        """The program's window, if it is on the screen: its attributes and
        the colours it shows."""
        for window in self.top_level_windows():
            if self.title(window) != TITLE:
                continue
            attributes = self.attributes(window)
            if attributes is None or attributes.map_state != IS_VIEWABLE:
                continue
            colours = self.colours(attributes.x, attributes.y, attributes.width,
                                   attributes.height)
            if colours is not None:
                return attributes, colours
        return None


def near_colour(actual, expected):
    return all(abs(((actual >> s) & 0xFF) - ((expected >> s) & 0xFF)) <= 1 for s in (0, 8, 16))


def main():
    exe = sys.argv[1]
    screen = Screen()
    width = screen.screen_width()
    program = subprocess.Popen([os.environ["WINE"], exe], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    looks = []
    while program.poll() is None:
        seen = screen.look()
        if seen:
            looks.append(seen)
        else:
            time.sleep(0.001)
    out, err = program.communicate(timeout=60)

    failures = []
    if program.returncode != 0:
        failures.append(f"exit status {program.returncode}")
    if out or err:
        failures.append(f"output: {out!r} {err!r}")
    if not looks:
        failures.append("the window 'OpenGL Test' was never seen on the screen")
    else:
        # The last look: every frame has been drawn by then.
        attributes, colours = looks[-1]
        seen = set().union(*(c for _, c in looks))
        print(f"seen {len(looks)} times; last at ({attributes.x}, {attributes.y}), "
              f"{attributes.width} x {attributes.height}; colours shown: "
              f"{' '.join(sorted(f'{c:06X}' for c in seen))}")
        expected_place = (width - WINDOW_SIDE - 10, 10)
        if (attributes.x, attributes.y) != expected_place:
            failures.append(f"window at ({attributes.x}, {attributes.y}), not {expected_place}")
        if (attributes.width, attributes.height) != (WINDOW_SIDE, WINDOW_SIDE):
            failures.append(f"window {attributes.width} x {attributes.height}, "
                            f"not {WINDOW_SIDE} x {WINDOW_SIDE}")
        for name, colour in (("clear", CLEAR_COLOUR), ("line", LINE_COLOUR)):
            if not any(near_colour(c, colour) for c in seen):
                failures.append(f"the {name} colour {colour:06X} was never in the window")
    for failure in failures:
        print(f"FAILED: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
