// Collects what Tarnwick's program writes to its two streams, each into a
// temporary file that is read back whole.
#pragma once

#include "program.h"

#include <cstdio>
#include <memory>
#include <string>

namespace kt::test {

class CapturedOutput {
public:
    tarnwick::Streams streams() const { return {out_.get(), err_.get()}; }
    std::string out() const { return text(out_.get()); }
    std::string err() const { return text(err_.get()); }

private:
    using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

    static std::string text(std::FILE* file) {
        std::fflush(file);
        std::rewind(file);
        std::string all;
        for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
            all += static_cast<char>(c);
        return all;
    }

    File out_{std::tmpfile(), std::fclose};
    File err_{std::tmpfile(), std::fclose};
};

} // namespace kt::test
