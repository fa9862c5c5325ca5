// Quillon's argument: the command line, read as the run-time's atoi reads it.
// The mode must be what a saturating atoi gives, the text must never be read
// past its end, and a whole run with it must end without harm.
#include "fuzz_home.h"
#include "quillon.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The reference reading: white space, a sign, digits; saturated at the
// 32-bit range.
int32_t expectedMode(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1;
    }
    if (negative)
        return int32_t(-value);
    return value > INT32_MAX ? INT32_MAX : int32_t(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The command line is a C string: it ends at its first NUL.
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    if (quillon::modeFromCommandLine(text.c_str()) != expectedMode(text))
        std::abort();
    kt::fuzz::fuzzHome();
    quillon::run(text.c_str(), [](const char*) {});
    return 0;
}
