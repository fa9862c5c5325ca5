/* A Python interpreter for the target processor: the system's libpython of
 * that processor behind the usual entry. It finds its standard library and
 * site directories at the library's own prefix. */
#include <Python.h>

int main(int argc, char** argv) {
    return Py_BytesMain(argc, argv);
}
