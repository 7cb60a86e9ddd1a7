/*
 * Checks that the message ids declared in two headers have a text in the catalogue. The ids are
 * read from the source with regular expressions, filled with recognisable arguments and turned
 * into text, which must show those arguments and no placeholder.
 */
#include "foundation/File.h"
#include "foundation/MessageCatalog.h"
#include "foundation/Text.h"

#include <gmock/gmock.h>

#include <regex>
#include <sstream>

namespace alm::test {

namespace {

using resource_core::BaseMsgID;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

/// Reads the ids from a header's text, so that a new id is tested without being listed here.
std::vector<BaseMsgID> idsDeclaredIn(const char* header) {
    const std::regex componentLine(R"re(MsgID<"([^"]+)")re");
    const std::regex idLine(R"re(using (\w+) =\s+Id<"(\w+)"(?:, (\d+))?>)re");

    std::vector<BaseMsgID> ids;
    std::string component;
    std::istringstream text(fl::filesystem::readFile(header, 1 << 20));
    // Reading up to a semicolon keeps a declaration in one piece when it spans two lines.
    for (std::string statement; std::getline(text, statement, ';');) {
        std::smatch match;
        if (std::regex_search(statement, match, componentLine)) {
            // The component applies to the ids that follow, until another one is declared.
            component = match[1];
        } else if (std::regex_search(statement, match, idLine)) {
            EXPECT_EQ(match.str(1), match.str(2));
            // An id declared without a number takes no arguments.
            ids.emplace_back(component, match.str(2), match[3].matched ? std::stoi(match[3]) : 0);
        }
    }
    return ids;
}

TEST(Messages, EveryIdHasATextThatShowsExactlyItsArguments) {
    for (const auto* header : {ALM_SOURCE_DIR "/platform/foundation/Messages.h",
                               ALM_SOURCE_DIR "/src/support/Messages.h"}) {
        const auto ids = idsDeclaredIn(header);
        // Without this check, a pattern that stopped matching would leave nothing to test and the
        // test would pass.
        EXPECT_FALSE(ids.empty()) << header;
        for (auto id : ids) {
            SCOPED_TRACE(id.key);
            for (std::size_t i = 0; i < id.arguments.size(); ++i)
                id.arguments[i] = "argument" + std::to_string(i);

            const auto text = fl::i18n::to_string(fl::i18n::MessageCatalog::get_message(id));
            EXPECT_THAT(text, Not(HasSubstr(id.component)));
            // A leftover such as {0} would be a placeholder that no argument filled.
            EXPECT_THAT(text, Not(ContainsRegex("[{][0-9]+[}]")));
            for (const auto& argument : id.arguments)
                EXPECT_THAT(text, HasSubstr(std::get<std::string>(argument)));
        }
    }
}

} // namespace

} // namespace alm::test
