/*
 * Decides whether a display device's string is one of the known adapter names. Three constant
 * tables hold the board names, the stock adapters' primary heads and their secondary heads, and
 * each leaves the unnamed namespace only as a span. A caller picks a span and passes it to
 * matchesAdapterName, which does not know which table it searches. There is no set-up and no order
 * of calls.
 */
#include "kt/zant/adapter_names.h"

#include <algorithm>

namespace kt::zant {
namespace {

using namespace std::string_view_literals;

// Table order matters only for readability: a string matches at most one row.
constexpr std::string_view kBoard[] = {
    "Brenmoor Corvalt Vantix 710d"sv, "Brenmoor Corvalt Vantix 710q"sv,
    "Brenmoor Corvalt Vantix 720d"sv, "Brenmoor Corvalt Vantix 720q"sv,
    "Brenmoor Corvalt Vantix 725d"sv, "Brenmoor Corvalt Vantix 725q"sv,
};

// Trailing blanks vary by model: "RADEON X800 PRO" is listed only without one, "Radeon X1900
// Series" only with one or two. Trimming the rows would change which devices match.
constexpr std::string_view kStockPrimary[] = {
    "RADEON 9700 PRO"sv,
    "RADEON 9700 PRO "sv,
    "RADEON 9800"sv,
    "RADEON 9800 "sv,
    "RADEON 9800 PRO"sv,
    "RADEON 9800 PRO "sv,
    "RADEON 9800 XT"sv,
    "RADEON 9800 XT "sv,
    "ALL-IN-WONDER 9700 SERIES"sv,
    "ALL-IN-WONDER 9700 SERIES "sv,
    "ALL-IN-WONDER 9800 SERIES"sv,
    "ALL-IN-WONDER 9800 SERIES "sv,
    "ALL-IN-WONDER 9800 SERIES  "sv,
    "RADEON X800 PRO"sv,
    "RADEON X800 XT"sv,
    "RADEON X800 XT Platinum Edition"sv,
    "RADEON X800 XT Platinum Edition  "sv,
    "RADEON X850 Series"sv,
    "RADEON X850 Series "sv,
    "RADEON X850 Series  "sv,
    "RADEON X850 PRO"sv,
    "RADEON X850 PRO "sv,
    "Radeon X1800 Series"sv,
    "Radeon X1800 Series "sv,
    "Radeon X1900 Series "sv,
    "Radeon X1900 Series  "sv,
};

// No single suffix turns a primary name into its secondary one: the 9800 rows add " - Secondary",
// the X800 rows " Secondary", and blanks follow that word.
constexpr std::string_view kStockSecondary[] = {
    "RADEON 9700 PRO - Secondary"sv,
    "RADEON 9700 PRO - Secondary "sv,
    "RADEON 9800 - Secondary"sv,
    "RADEON 9800 - Secondary "sv,
    "RADEON 9800 PRO - Secondary"sv,
    "RADEON 9800 PRO - Secondary "sv,
    "RADEON 9800 XT - Secondary"sv,
    "RADEON 9800 XT - Secondary "sv,
    "ALL-IN-WONDER 9700 SERIES - Secondary"sv,
    "ALL-IN-WONDER 9700 SERIES - Secondary "sv,
    "ALL-IN-WONDER 9800 SERIES - Secondary"sv,
    "ALL-IN-WONDER 9800 SERIES - Secondary "sv,
    "ALL-IN-WONDER 9800 SERIES - Secondary  "sv,
    "RADEON X800 PRO Secondary"sv,
    "RADEON X800 XT Secondary"sv,
    "RADEON X800 XT Platinum Edition Secondary"sv,
    "RADEON X800 XT Platinum Edition Secondary  "sv,
    "RADEON X850 Series - Secondary"sv,
    "RADEON X850 Series - Secondary "sv,
    "RADEON X850 Series - Secondary  "sv,
    "RADEON X850 PRO Secondary"sv,
    "RADEON X850 PRO Secondary "sv,
    "Radeon X1800 Series Secondary"sv,
    "Radeon X1800 Series Secondary "sv,
    "Radeon X1900 Series Secondary "sv,
    "Radeon X1900 Series Secondary  "sv,
};

} // namespace

// The header's extern declaration gives these const spans external linkage. Each length comes from
// its array, so a new row needs no count.
const std::span<const std::string_view> kBoardAdapterNames{kBoard};
const std::span<const std::string_view> kStockPrimaryNames{kStockPrimary};
const std::span<const std::string_view> kStockSecondaryNames{kStockSecondary};

bool matchesAdapterName(std::span<const std::string_view> names, std::string_view deviceString) {
    return std::find(names.begin(), names.end(), deviceString) != names.end();
}

} // namespace kt::zant
