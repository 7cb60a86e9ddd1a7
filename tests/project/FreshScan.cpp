/*
 * Compares the project's graph with a fresh scan as text, line by line. The lines are kept in
 * multisets, so their order in the dump is ignored but the number of equal lines counts.
 */
#include "project/FreshScan.h"

#include "common/GraphText.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <sstream>

namespace alm::test {

namespace {

std::multiset<std::string> comparableLines(const std::string& text) {
    std::multiset<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        // "storage x searchPath=y data=z" becomes "storage x data=z". Without the field, min()
        // turns npos into the line's end, where erase() is valid and removes nothing.
        if (const auto field = line.find(" searchPath="); line.starts_with("storage "))
            line.erase(std::min(field, line.size()), line.find(" data=") - field);
        lines.insert(line + '\n');
    }
    return lines;
}

std::string difference(const std::multiset<std::string>& these,
                       const std::multiset<std::string>& those) {
    std::ostringstream text;
    // A line found twice in `these` and once in `those` is printed once.
    std::ranges::set_difference(these, those, std::ostream_iterator<std::string>(text));
    return text.str();
}

} // namespace

testing::AssertionResult equalsFreshScan(TestProject& project) {
    const auto actual = comparableLines(graphText(project.graph()));
    const auto fresh = comparableLines(project.freshScan());
    if (actual == fresh)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "\nOnly in the project's graph:\n"
                                       << difference(actual, fresh) << "Only in a fresh scan:\n"
                                       << difference(fresh, actual);
}

} // namespace alm::test
