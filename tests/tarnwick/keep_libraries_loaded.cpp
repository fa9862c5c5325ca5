// Linked into the tests only when they run under the leak checker. Mesa's
// driver holds its caches through its own globals; when closing the display
// unloads the driver, those blocks look leaked although nothing lost them.
// Keeping every loaded library loaded until the process ends avoids that.
// Exported, so that the libraries' own calls reach it.
extern "C" __attribute__((visibility("default"))) int dlclose(void*) {
    return 0;
}
