// The three adapter name tables, row by row in their fixed order, with the
// trailing blanks that the drivers report.
#include "kt/zant/adapter_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <span>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// The table must equal this list as a whole, so a row that is added, dropped or moved there fails
// the test even if every lookup still works.
const Names kBoard = {
    "Brenmoor Corvalt Vantix 710d", "Brenmoor Corvalt Vantix 710q", "Brenmoor Corvalt Vantix 720d",
    "Brenmoor Corvalt Vantix 720q", "Brenmoor Corvalt Vantix 725d", "Brenmoor Corvalt Vantix 725q",
};

// Names that differ only in trailing blanks are separate rows, and the set of blanks varies by
// model: "RADEON X800 PRO" has no blank variant, while "Radeon X1900 Series" appears only with one
// or two blanks.
const Names kStockPrimary = {
    "RADEON 9700 PRO",
    "RADEON 9700 PRO ",
    "RADEON 9800",
    "RADEON 9800 ",
    "RADEON 9800 PRO",
    "RADEON 9800 PRO ",
    "RADEON 9800 XT",
    "RADEON 9800 XT ",
    "ALL-IN-WONDER 9700 SERIES",
    "ALL-IN-WONDER 9700 SERIES ",
    "ALL-IN-WONDER 9800 SERIES",
    "ALL-IN-WONDER 9800 SERIES ",
    "ALL-IN-WONDER 9800 SERIES  ",
    "RADEON X800 PRO",
    "RADEON X800 XT",
    "RADEON X800 XT Platinum Edition",
    "RADEON X800 XT Platinum Edition  ",
    "RADEON X850 Series",
    "RADEON X850 Series ",
    "RADEON X850 Series  ",
    "RADEON X850 PRO",
    "RADEON X850 PRO ",
    "Radeon X1800 Series",
    "Radeon X1800 Series ",
    "Radeon X1900 Series ",
    "Radeon X1900 Series  ",
};

// Row for row the same models as kStockPrimary, with the suffix placed before the trailing blanks.
// Some models use " - Secondary" and others plain " Secondary", so the rows cannot be built from
// the primary names with one fixed suffix.
const Names kStockSecondary = {
    "RADEON 9700 PRO - Secondary",
    "RADEON 9700 PRO - Secondary ",
    "RADEON 9800 - Secondary",
    "RADEON 9800 - Secondary ",
    "RADEON 9800 PRO - Secondary",
    "RADEON 9800 PRO - Secondary ",
    "RADEON 9800 XT - Secondary",
    "RADEON 9800 XT - Secondary ",
    "ALL-IN-WONDER 9700 SERIES - Secondary",
    "ALL-IN-WONDER 9700 SERIES - Secondary ",
    "ALL-IN-WONDER 9800 SERIES - Secondary",
    "ALL-IN-WONDER 9800 SERIES - Secondary ",
    "ALL-IN-WONDER 9800 SERIES - Secondary  ",
    "RADEON X800 PRO Secondary",
    "RADEON X800 XT Secondary",
    "RADEON X800 XT Platinum Edition Secondary",
    "RADEON X800 XT Platinum Edition Secondary  ",
    "RADEON X850 Series - Secondary",
    "RADEON X850 Series - Secondary ",
    "RADEON X850 Series - Secondary  ",
    "RADEON X850 PRO Secondary",
    "RADEON X850 PRO Secondary ",
    "Radeon X1800 Series Secondary",
    "Radeon X1800 Series Secondary ",
    "Radeon X1900 Series Secondary ",
    "Radeon X1900 Series Secondary  ",
};

// Copies the views into strings, so that gtest can compare the table with a Names vector and print
// both when they differ.
Names namesOf(std::span<const std::string_view> table) {
    return Names(table.begin(), table.end());
}

std::string upperCase(std::string text) {
    // The cast matters because std::toupper is undefined for a negative char other than EOF.
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(AdapterNames, EveryTableHoldsItsRowsInOrder) {
    const std::pair<std::span<const std::string_view>, const Names*> tables[] = {
        {kt::zant::kBoardAdapterNames, &kBoard},
        {kt::zant::kStockPrimaryNames, &kStockPrimary},
        {kt::zant::kStockSecondaryNames, &kStockSecondary},
    };
    for (const auto& [table, expected] : tables) {
        EXPECT_EQ(namesOf(table), *expected);
        // Each row matches itself exactly and nothing that differs in case
        // or in its trailing blanks, unless that is a row of its own.
        for (const std::string& row : *expected) {
            // The quotes make trailing blanks visible in a failure message.
            SCOPED_TRACE("\"" + row + "\"");
            EXPECT_TRUE(kt::zant::matchesAdapterName(table, row));
            // Whether a variant should match is looked up in the expected rows. "RADEON 9700 PRO"
            // plus a blank is the next row, so it must match; "Radeon X1900 Series " cut by one
            // character is no row, so it must not.
            for (const std::string& other :
                 {row + " ", upperCase(row), row.substr(0, row.size() - 1)})
                EXPECT_EQ(kt::zant::matchesAdapterName(table, other),
                          std::find(expected->begin(), expected->end(), other) != expected->end())
                    << "\"" << other << "\"";
        }
    }
}

} // namespace
