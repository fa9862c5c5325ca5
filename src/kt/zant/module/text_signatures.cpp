/*
 * Finds a function's docstring by scanning a constant table linearly for an exact name match.
 */
#include "kt/zant/module/text_signatures.h"

namespace kt::zant::module {
namespace {

struct TextSignature {
    std::string_view name;
    const char* docstring;
};

constexpr TextSignature kTextSignatures[] = {
#include "zant_text_signatures.inc"
};

} // namespace

const char* textSignature(std::string_view name) {
    for (const TextSignature& entry : kTextSignatures)
        if (entry.name == name)
            return entry.docstring;
    // Becomes the method's ml_doc, where null means no docstring.
    return nullptr;
}

} // namespace kt::zant::module
