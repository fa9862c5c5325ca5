// A fresh simulated machine for a benchmark program: its own home in /tmp,
// named by KTSIM_HOME for this process and its children, removed at exit.
#pragma once

#include "kt/zant.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace bench {

class BenchHome {
public:
    explicit BenchHome(const char* program) {
        std::string pattern = std::string("/tmp/") + program + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        path_ = pattern;
        setenv("KTSIM_HOME", path_.c_str(), 1);
    }
    ~BenchHome() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    BenchHome(const BenchHome&) = delete;
    BenchHome& operator=(const BenchHome&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A home with the default board, opened once. The sim creates the board on
// first use.
class BenchMachine {
public:
    explicit BenchMachine(const char* program) : home_(program) {
        context_ = zantInit();
        if (context_ == nullptr) {
            std::fprintf(stderr, "%s: no simulated board in %s\n", program, home_.path().c_str());
            std::exit(1);
        }
    }
    ~BenchMachine() { zantTakedown(context_); }

    ZantContext context() const { return context_; }
    const std::string& home() const { return home_.path(); }

private:
    BenchHome home_;
    ZantContext context_ = nullptr;
};

} // namespace bench
