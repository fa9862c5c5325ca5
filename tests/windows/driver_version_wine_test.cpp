// zantGetDriverVersion reading "DriverVersion" from Wine's registry, for a
// context on a driver key that the test makes (Wine has no board, so
// zantInit gives no context there).
#include "kt/zant/context.h"
#include "wine_registry_key.h"

#include <cstdlib>
#include <cstring>
#include <optional>

namespace kt::test {
namespace {

namespace reg = kt::platform::reg;

struct VersionCase {
    const char* name;
    std::optional<std::string> text; // none: no "DriverVersion" value
    int32_t result;
    uint32_t major, minor, build;
};

constexpr uint32_t kUntouched = 99;

// A context as zantInit leaves it, on the given driver key; the library
// releases it as its own.
ZantContext contextOnKey(const char* driverKeyPath) {
    auto* context = static_cast<ZantContextRecord*>(std::calloc(1, sizeof(ZantContextRecord)));
    context->driverKeyPath = static_cast<char*>(std::malloc(std::strlen(driverKeyPath) + 1));
    std::strcpy(context->driverKeyPath, driverKeyPath);
    return context;
}

class DriverVersionOnWine : public WineRegistryTest,
                            public ::testing::WithParamInterface<VersionCase> {};

TEST_P(DriverVersionOnWine, ReadsTheNumbersOfTheValue) {
    const VersionCase& c = GetParam();
    createKey(path());
    if (c.text)
        setValue(path(), "DriverVersion", reg::kTypeSz, c.text->c_str(),
                 static_cast<uint32_t>(c.text->size() + 1));
    ZantContext context = contextOnKey(path());
    uint32_t major = kUntouched, minor = kUntouched, build = kUntouched;
    EXPECT_EQ(zantGetDriverVersion(context, &major, &minor, &build), c.result);
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor);
    EXPECT_EQ(build, c.build);
    zantTakedown(context);
}

INSTANTIATE_TEST_SUITE_P(
    OnWine, DriverVersionOnWine,
    ::testing::Values(VersionCase{"four", "6.14.10.6543", ZANT_NO_ERROR, 6, 14, 10},
                      VersionCase{"three", "6.14.10", ZANT_DEVICE_NOT_FOUND, 6, 14, 10},
                      VersionCase{"two", "6.14", ZANT_DEVICE_NOT_FOUND, 6, 14, kUntouched},
                      VersionCase{"negative", "6.-1.2.3", ZANT_DEVICE_NOT_FOUND, 6, kUntouched,
                                  kUntouched},
                      VersionCase{"missing", std::nullopt, ZANT_DEVICE_NOT_FOUND, kUntouched,
                                  kUntouched, kUntouched}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(WineRegistryTest, DriverVersionWithoutTheDriverKeyIsAnInvalidParameter) {
    ZantContext context = contextOnKey(path());
    uint32_t major = kUntouched, minor = kUntouched, build = kUntouched;
    EXPECT_EQ(zantGetDriverVersion(context, &major, &minor, &build), ZANT_INVALID_PARAMETER);
    EXPECT_EQ(major, kUntouched);
    zantTakedown(context);
}

} // namespace
} // namespace kt::test
