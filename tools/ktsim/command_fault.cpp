// ktsim fault: the machine's fault switches.
#include "command.h"
#include "options.h"
#include "output.h"

#include "platform/sim/admin/admin.h"
#include "platform/sim/description/faults.h"

#include <cstdio>

namespace ktsim {
namespace {

namespace admin = kt::sim::admin;

// Matches the action together with the number of words, so a known action with a word too few or
// too many is not half obeyed but drops through to the usage error at the end. What it returns is
// the program's exit code, with kExitOk as zero.
int runFault(const Command& command, Args args) {
    Options options;
    // No options of its own are passed, yet `--json` is still understood, since options.json() is
    // asked further down. A nonzero result is the exit code to leave with.
    if (const int parsed = parseOptions(command, args, {}, options))
        return parsed;
    const std::vector<std::string>& words = options.positional;
    if (words.empty())
        return usageError(command, "an action is required");
    const std::string& action = words[0];
    // For `on no-dc=1` the words are "on" and "no-dc=1". The second is handed on whole, so a SPEC
    // that contains spaces must be quoted into one word.
    if ((action == "on" || action == "off") && words.size() == 2) {
        std::string error;
        // Parsed here just to check it: setFault gets the text again, not the parsed form. A
        // malformed SPEC thus ends as a usage error with the parser's reason, before the machine
        // is touched.
        if (!kt::sim::parseFaultSpec(words[1], error))
            return usageError(command, error);
        return report(admin::setFault(words[1], action == "on"));
    }
    if (action == "list" && words.size() == 1) {
        std::vector<std::string> specs;
        if (const int result = report(admin::listFaults(specs)))
            return result;
        // With no faults set, JSON still prints an empty array, while the text form prints
        // nothing.
        if (options.json()) {
            printJson(specs);
            return kExitOk;
        }
        for (const std::string& spec : specs)
            std::printf("%s\n", spec.c_str());
        return kExitOk;
    }
    if (action == "clear" && words.size() == 1)
        return report(admin::clearFaults());
    // Reached by unknown actions and also by known ones with the wrong word count, such as `on`
    // without a SPEC.
    return usageError(command, "expected on SPEC, off SPEC, list [--json] or clear");
}

} // namespace

// The SPEC list is prose: parseFaultSpec decides what is accepted, so a form added there needs its
// line here too.
const Command kFaultCommand = {
    "fault", "on SPEC | off SPEC | list [--json] | clear",
    "switch faults of the driver and the registry",
    "Faults act at once, also in programs already running, and are kept in\n"
    "machine.json. SPEC is one of:\n"
    "  escape=CODE[:SUB]:fail      the escape answers its family's failure value\n"
    "                              (0x7306: 1, others: 0) and changes nothing\n"
    "  escape=CODE[:SUB]:negative  the escape acts, then answers -1\n"
    "  path-no-nul                 the registry path answer has no NUL\n"
    "  registry=unreachable        registry opens, creates and writes fail\n"
    "  registry=readonly           registry writes fail, reads work\n"
    "  registry=unreachable:PATH   the same, for the key PATH (below\n"
    "  registry=readonly:PATH      HKEY_LOCAL_MACHINE, with or without a leading\n"
    "                              HKEY_LOCAL_MACHINE\\ or HKLM\\) and every key below it\n"
    "  no-adapters                 display device enumeration finds nothing\n"
    "  no-dc=INDEX                 no device context for display device INDEX\n"
    "  display-settings=error:N    reading display settings fails with system\n"
    "                              error N (1801 and 6 are the ones the library\n"
    "                              answers with zeros)\n"
    "  display-change=fail         changing the display mode fails after its test\n"
    "  session=no-station          the process's window station cannot be asked for\n"
    "  session=no-desktop          the thread's desktop cannot be asked for\n"
    "  session=winsta0-denied      \"WinSta0\" cannot be opened\n"
    "  session=enter-station-refused   the process cannot enter it\n"
    "  session=no-input-desktop    the input desktop cannot be opened\n"
    "  session=enter-desktop-refused   the thread cannot enter it\n"
    "  shell=no-program-files      the Program Files folder is unknown\n"
    "  shell=no-cleanup-program    the cleanup program is missing\n"
    "  obx=absent                  the video-processor device is not on the bus\n"
    "  obx=map-fail                mapping its register window fails\n"
    "  obx=unmap-fail              unmapping it fails\n"
    "  obx=status-drop:K           the configuration status drops at byte K\n"
    "  obx=done-never              the configuration never reports done\n"
    "CODE is 0x7306, 0x6000060 or 0x600003A to 0x6000047; SUB, a subfunction of\n"
    "0x7306 or 0x6000060, is left out (or *) for all of them. Examples:\n"
    "  ktsim fault on escape=0x6000060:0x80000009:fail\n"
    "  ktsim fault on escape=0x7306:0x110004:negative\n"
    "  ktsim fault on 'registry=readonly:SYSTEM\\CurrentControlSet\\Control\\Video'",
    runFault};

} // namespace ktsim
