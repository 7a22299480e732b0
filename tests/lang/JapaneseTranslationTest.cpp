// The shipped Japanese language file against the messages of the program's own source: every
// text that the code passes to a translation (directly, through a command outcome or through a
// named message constant) must have a Japanese entry in "Default". The texts are collected from
// the source tree rather than listed here, so a new message without a translation fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "LangTestDirectory.h"
#include "lang/CMultiLang.h"

namespace {

namespace fs = std::filesystem;

// A C++ string literal; group 1 is its body.
const std::string Literal = R"re("((?:[^"\\\n]|\\.)*)")re";
// Calls that look a text up in "Default": the host's, the CLI's and the window's.
const std::string TranslatingCall = R"(\b(?:Translate|TranslateText|translate|ShowTranslated)\(\s*)";

struct ScannedTexts {
    std::set<std::string> Complete;  // whole texts looked up as they stand
    std::set<std::string> Prefixes;  // literal heads of texts composed with data
};

std::string UnescapeLiteral(const std::string& body) {
    std::string text;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\\' && i + 1 < body.size()) ++i;
        text += body[i];
    }
    return text;
}

// The bodies of adjacent literals ("a" "b") joined, as the compiler joins them.
std::string JoinLiterals(const std::string& literals) {
    std::string text;
    const std::regex literal(Literal);
    for (std::sregex_iterator it(literals.begin(), literals.end(), literal), end; it != end; ++it)
        text += UnescapeLiteral((*it)[1].str());
    return text;
}

void Collect(const std::string& source, const std::regex& pattern, std::set<std::string>& into) {
    for (std::sregex_iterator it(source.begin(), source.end(), pattern), end; it != end; ++it) {
        const std::string text = UnescapeLiteral((*it)[1].str());
        if (!text.empty()) into.insert(text);
    }
}

// Scans the program's folders. Message constants (`constexpr const char* Name = "..."`) count
// when their name is passed to a translating call somewhere or ends in "Message" (a message
// handed on through a function's result, such as a device refusal).
ScannedTexts ScanSourceTree() {
    const fs::path root(PELORIX_SOURCE_DIR);
    std::map<std::string, std::string> constants;
    std::set<std::string> translatedNames;
    ScannedTexts found;

    const std::regex literalCall(TranslatingCall + Literal + R"(\s*[,)])");
    const std::regex composedCall(TranslatingCall + Literal + R"(\s*\+)");
    const std::regex namedCall(TranslatingCall + R"(\*?(\w+)\s*\))");
    // The command sequences hand their message to the window in the outcome.
    const std::regex outcome(R"(\b(?:Failure|Success|Stop)\(\s*)" + Literal + R"(\s*[,)]|CommandOutcome\{\s*)" +
                             Literal);
    const std::regex constant(R"(constexpr\s+const\s+char\s*\*\s*(\w+)\s*=\s*((?:)" + Literal + R"(\s*)+);)");

    for (const char* folder :
         {"app", "commands", "config", "link", "cli", "device", "hexfile", "platform", "sim", "production", "chip"}) {
        if (!fs::is_directory(root / folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            const std::string source = ReadText(entry.path());

            Collect(source, literalCall, found.Complete);
            Collect(source, composedCall, found.Prefixes);
            if (std::string(folder) == "commands") {
                for (std::sregex_iterator it(source.begin(), source.end(), outcome), end; it != end; ++it) {
                    const std::string text = UnescapeLiteral((*it)[(*it)[1].matched ? 1 : 2].str());
                    if (!text.empty()) found.Complete.insert(text);
                }
            }
            for (std::sregex_iterator it(source.begin(), source.end(), namedCall), end; it != end; ++it)
                translatedNames.insert((*it)[1].str());
            for (std::sregex_iterator it(source.begin(), source.end(), constant), end; it != end; ++it)
                constants[(*it)[1].str()] = JoinLiterals((*it)[2].str());
        }
    }
    for (const auto& [name, text] : constants) {
        const bool messageName = name.size() > 7 && name.compare(name.size() - 7, 7, "Message") == 0;
        if (translatedNames.count(name) || messageName) found.Complete.insert(text);
    }
    return found;
}

class JapaneseTranslationTest : public testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(fs::path(PELORIX_SOURCE_DIR) / "resources" / "language.jpn", Dir.File("language.jpn"));
        Shipped = Dir.Read("language.jpn");
    }

    // Lookups go through a fresh copy each time, so that a miss recorded by one cannot hide
    // the next.
    LangTestDirectory Dir;
    std::string Shipped;
};

// The scan must find at least the messages known today, or a broken pattern would make the
// coverage check below pass on nothing.
TEST_F(JapaneseTranslationTest, ScanFindsTheKnownMessages) {
    const ScannedTexts found = ScanSourceTree();
    const char* known[] = {
        "CodeMemory", "DataMemory", "Read Device", "Signature Error", "Read Error", "Verify Device",
        "Verify Error!", "Verify OK", "Blank Check", "Blank Check Error!", "Blank check OK!", "Device Erased",
        "ChipErase Error", "Program Device", "Program End", "File Open Error", "File Save Error",
        "This device cannot be used: its memory or page sizes in Device.ini are not valid.",
        "The fuse value is not a hexadecimal number.",
        "The file holds data beyond the end of the device's memory; that data was not loaded.",
        "An unexpected error occurred.",
        // The command-line front end's own messages.
        "Signature OK", "The fuses could not be read", "the file cannot be opened",
    };
    for (const char* text : known) EXPECT_TRUE(found.Complete.count(text)) << "not found by the scan: " << text;
    EXPECT_TRUE(found.Prefixes.count("the file addresses bytes beyond the device's "));
}

TEST_F(JapaneseTranslationTest, EveryMessageOfTheProgramHasAJapaneseEntry) {
    CMultiLang lang(Dir.ExePath(), LangIdJapaneseJapan);
    ASSERT_EQ(lang.LangFilePath, Dir.File("language.jpn"));
    const ScannedTexts found = ScanSourceTree();
    ASSERT_FALSE(found.Complete.empty());

    for (const std::string& text : found.Complete) {
        const std::string* value = lang.FindEntry("Default:" + text);
        ASSERT_NE(value, nullptr) << "no Japanese entry for the message: " << text;
        EXPECT_NE(*value, text) << "left in English: " << text;
    }
    // A text composed from a literal and data (the CLI names the memory) has an entry for each
    // memory it names.
    for (const std::string& prefix : found.Prefixes) {
        for (const char* memory : {"code memory", "EEPROM"}) {
            const std::string text = prefix + memory;
            const std::string* value = lang.FindEntry("Default:" + text);
            ASSERT_NE(value, nullptr) << "no Japanese entry for the message: " << text;
            EXPECT_NE(*value, text);
        }
    }
    // Found in full, nothing was recorded as missing.
    EXPECT_EQ(Dir.Read("language.jpn"), Shipped);
}

// What the shipped file must be to load as intended: every entry read back (a malformed line
// would drop the entries after it) and no key given twice within a section.
// A caption that tells the user to type hexadecimal keeps saying so in Japanese.
TEST_F(JapaneseTranslationTest, CaptionsThatAskForHexadecimalKeepTheHint) {
    std::istringstream lines(Shipped);
    int hinted = 0;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        if (key.size() < 5 || key.compare(key.size() - 5, 5, "(hex)") != 0) continue;
        ++hinted;
        EXPECT_NE(line.find("(hex)", equals), std::string::npos) << line;
    }
    EXPECT_EQ(hinted, 3) << "the three fuse labels";
}

TEST_F(JapaneseTranslationTest, EveryLineOfTheFileIsAnEntryOrASection) {
    CMultiLang lang(Dir.ExePath(), LangIdJapaneseJapan);
    std::istringstream lines(Shipped);
    std::string line;
    std::string section;
    std::set<std::string> seen;
    int entries = 0;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ASSERT_FALSE(line.empty()) << "blank line after " << section;
        if (line.front() == '[') {
            ASSERT_EQ(line.back(), ']') << line;
            section = line.substr(1, line.size() - 2);
            continue;
        }
        const std::size_t equals = line.find('=');
        ASSERT_NE(equals, std::string::npos) << line;
        const std::string tableKey = CMultiLang::UnescapeKey(section + ":" + line.substr(0, equals));
        EXPECT_TRUE(seen.insert(tableKey).second) << "given twice: " << tableKey;
        const std::string* value = lang.FindEntry(tableKey);
        ASSERT_NE(value, nullptr) << tableKey;
        EXPECT_EQ(*value, line.substr(equals + 1)) << tableKey;
        ++entries;
    }
    EXPECT_EQ(static_cast<std::size_t>(entries), lang.KeyList.size());
}

}  // namespace
