// The manual page of pelorix-cli has an entry for every command and every option that --help
// names, so that one added to the help without its entry fails here; and the help fits a
// terminal of 80 columns. (The page's sections and width as rendered are checked by the
// package test, which renders the installed page.)
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliArguments.h"
#include "tests/support/ScratchDirectory.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// The lines of the help's block that starts with heading ("Commands:"), up to a blank line.
std::vector<std::string> HelpBlock(const std::string& heading) {
    std::vector<std::string> block;
    bool inside = false;
    for (const std::string& line : Lines(UsageText())) {
        if (line == heading) {
            inside = true;
        } else if (inside) {
            if (line.empty()) break;
            block.push_back(line);
        }
    }
    return block;
}

// A command's name: its leading lower-case words ("fuse write", "job run", "blank-check").
std::string CommandName(const std::string& synopsis) {
    std::istringstream words(synopsis);
    std::string name;
    for (std::string word; words >> word && std::regex_match(word, std::regex("[a-z][a-z-]*"));)
        name += (name.empty() ? "" : " ") + word;
    return name;
}

// The options a synopsis names ("-P, --port PORT" names -P and --port).
std::set<std::string> OptionNames(const std::string& synopsis) {
    std::set<std::string> names;
    const std::regex option(R"((^|[\s,\[])(--?[a-zA-Z][a-zA-Z-]*))");
    for (std::sregex_iterator it(synopsis.begin(), synopsis.end(), option), end; it != end; ++it)
        names.insert((*it)[2].str());
    return names;
}

// The tags of the page's section (".SH NAME"), as plain text: each line after a ".TP".
std::vector<std::string> ManTags(const std::string& page, const std::string& section) {
    std::vector<std::string> tags;
    const std::vector<std::string> lines = Lines(page);
    bool inside = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].starts_with(".SH ")) inside = lines[i] == ".SH " + section;
        if (!inside || lines[i] != ".TP" || i + 1 >= lines.size()) continue;
        std::string tag = lines[i + 1];
        // A tag continued on the next line.
        for (std::size_t next = i + 2; tag.ends_with("\\") && next < lines.size(); ++next)
            tag = tag.substr(0, tag.size() - 1) + lines[next];
        if (tag.starts_with(".B ")) tag = tag.substr(3);
        tag = std::regex_replace(tag, std::regex(R"(\\f[BIRP])"), "");
        tag = std::regex_replace(tag, std::regex(R"(\\-)"), "-");
        tags.push_back(tag);
    }
    return tags;
}

std::string ManPage() {
    return ReadText(std::filesystem::path(PELORIX_SOURCE_DIR) / "packaging" / "pelorix-cli.1.in");
}

TEST(CliManPage, HasAnEntryForEveryCommandAndOptionOfTheHelp) {
    const std::string page = ManPage();
    ASSERT_FALSE(page.empty());
    std::set<std::string> commands;
    for (const std::string& tag : ManTags(page, "COMMANDS")) commands.insert(CommandName(tag));
    std::set<std::string> options;
    for (const std::string& tag : ManTags(page, "OPTIONS")) options.merge(OptionNames(tag));

    int helpCommands = 0;
    for (const std::string& line : HelpBlock("Commands:")) {
        if (!line.starts_with("  ") || line[2] == ' ') continue;  // a description's next line
        // The command's column, before the description.
        const std::string name = CommandName(line.substr(0, line.find("  ", 2)));
        ++helpCommands;
        EXPECT_TRUE(commands.count(name)) << "pelorix-cli(1) has no entry under COMMANDS for " << name;
    }
    int helpOptions = 0;
    for (const std::string& line : HelpBlock("Options:")) {
        if (!line.starts_with("  -")) continue;
        // The option's column, before the description.
        const std::string synopsis = line.substr(0, line.find("  ", 2));
        for (const std::string& name : OptionNames(synopsis)) {
            ++helpOptions;
            EXPECT_TRUE(options.count(name)) << "pelorix-cli(1) has no entry under OPTIONS for " << name;
        }
    }
    // The parsing above found what the help has today, or it would pass on nothing.
    EXPECT_GE(helpCommands, 13);
    EXPECT_GE(helpOptions, 20);
}

TEST(CliManPage, TheHelpFitsATerminalOf80Columns) {
    for (const std::string& line : Lines(UsageText())) EXPECT_LE(line.size(), 80u) << line;
}

}  // namespace
