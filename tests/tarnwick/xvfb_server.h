// A private virtual X server for one test or benchmark: started on a free
// display number, stopped when the object goes away.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace tarnwick::testing {

class XvfbServer {
public:
    // Starts Xvfb with one screen of width x height pixels at depth 24 and
    // `extraArguments` (e.g. "-extension", "GLX" to leave OpenGL out);
    // throws std::runtime_error when it does not come up.
    XvfbServer(int width, int height, std::vector<std::string> extraArguments = {});
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& displayName() const { return displayName_; } // ":N"
    int width() const { return width_; }
    int height() const { return height_; }

private:
    void stop();

    pid_t pid_ = -1;
    std::string displayName_;
    int width_;
    int height_;
};

} // namespace tarnwick::testing
