/*
 * Points KTSIM_HOME at a fresh directory for the lifetime of an object and passes machine, fault,
 * trace and driver operations on to the sim's admin functions. Those calls take no home path, so
 * the process-wide variable is the state that ties them to this object, and it is set before the
 * machine is made. A failed admin status becomes an exception that names the SimHome method.
 */
#include "sim_home.h"

#include "platform/sim/admin/admin.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace kt::test {
namespace {

void check(const kt::sim::Status& status, std::string_view what) {
    if (!status.ok())
        throw std::runtime_error(std::string(what) + ": " + status.message());
}

std::string makeTemporaryDirectory() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::string pattern = (base / "ktsim-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real directory name
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary sim home in " + base.string());
    return pattern;
}

} // namespace

SimHome::SimHome(std::string_view preset) : path_(makeTemporaryDirectory()) {
    // The old value is copied before setenv, which may invalidate the pointer getenv returned. An
    // unset variable leaves previousHome_ empty, and restore then unsets it again.
    if (const char* previous = std::getenv("KTSIM_HOME"))
        previousHome_ = previous;
    setenv("KTSIM_HOME", path_.c_str(), 1);
    const kt::sim::Status made = kt::sim::admin::initMachine(preset, false);
    if (!made.ok()) {
        restore(); // a throwing constructor runs no destructor
        throw std::runtime_error("SimHome(" + std::string(preset) + "): " + made.message());
    }
}

SimHome::~SimHome() {
    restore();
}

// Nested homes must end in reverse order. If A is made before B and A ends first, B's restore
// points KTSIM_HOME at A's removed directory.
void SimHome::restore() {
    if (previousHome_)
        setenv("KTSIM_HOME", previousHome_->c_str(), 1);
    else
        unsetenv("KTSIM_HOME");
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string SimHome::file(std::string_view name) const {
    return (std::filesystem::path(path_) / name).string();
}

kt::sim::Machine SimHome::machine() const {
    kt::sim::Machine machine;
    check(kt::sim::admin::readMachine(machine), "SimHome::machine");
    return machine;
}

void SimHome::setMachine(const kt::sim::Machine& machine) {
    check(kt::sim::admin::writeMachine(machine), "SimHome::setMachine");
}

void SimHome::setFault(std::string_view spec, bool on) {
    check(kt::sim::admin::setFault(spec, on), "SimHome::setFault");
}

void SimHome::clearFaults() {
    check(kt::sim::admin::clearFaults(), "SimHome::clearFaults");
}

void SimHome::setTrace(bool on) {
    check(kt::sim::admin::setTrace(on), "SimHome::setTrace");
}

void SimHome::clearTrace() {
    check(kt::sim::admin::clearTrace(), "SimHome::clearTrace");
}

std::vector<TraceRecord> SimHome::escapes(std::optional<int32_t> code) const {
    std::vector<TraceRecord> selected;
    // trace() returns a fresh vector that lives through the loop, so its records can be moved out.
    // A code of 0 still filters; only an absent code selects every escape.
    for (TraceRecord& record : trace())
        if (record.kind == "escape" && (!code || record.code == *code))
            selected.push_back(std::move(record));
    return selected;
}

std::vector<uint32_t> SimHome::driverField(std::string_view field, uint32_t device) const {
    std::vector<uint32_t> words;
    check(kt::sim::admin::readDriverField(device, field, words), "SimHome::driverField");
    return words;
}

void SimHome::setDriverField(std::string_view field, const std::vector<uint32_t>& words,
                             uint32_t device) {
    check(kt::sim::admin::writeDriverField(device, field, words), "SimHome::setDriverField");
}

void SimHome::setSensorReading(const std::vector<uint8_t>& reading, uint32_t sensorSet,
                               uint32_t device) {
    check(kt::sim::admin::setSensorReading(device, sensorSet, reading),
          "SimHome::setSensorReading");
}

} // namespace kt::test
