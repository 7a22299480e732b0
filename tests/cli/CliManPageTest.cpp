// The manual page of pelorix-cli carries its help text: a help that changes without the page
// (tools/make-cli-man-page writes it again) fails here.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli/CliArguments.h"
#include "tests/support/ScratchDirectory.h"

namespace {

// The text of the page's no-fill block, groff's escapes of tools/make-cli-man-page undone.
std::string HelpInManPage(const std::string& page) {
    std::istringstream lines(page);
    std::string line, text;
    bool inside = false;
    while (std::getline(lines, line)) {
        if (line == ".nf") { inside = true; continue; }
        if (line == ".fi") break;
        if (!inside) continue;
        if (line.starts_with("\\&")) line.erase(0, 2);
        std::string plain;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '-' || line[i + 1] == 'e')) {
                plain += line[i + 1] == '-' ? '-' : '\\';
                ++i;
            } else {
                plain += line[i];
            }
        }
        text += plain + '\n';
    }
    return text;
}

TEST(CliManPage, CarriesTheHelpTextAsItStands) {
    const std::string page = ReadText(std::filesystem::path(PELORIX_SOURCE_DIR) / "packaging" / "pelorix-cli.1");
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(HelpInManPage(page), UsageText()) << "run tools/make-cli-man-page after changing the help";
}

}  // namespace
