#include "lang/UserLanguage.h"

#include <gtest/gtest.h>

#include <QLocale>

#include "lang/CMultiLang.h"

namespace {

TEST(UserLanguageTest, OnlyJapaneseInJapanChoosesJapanese) {
    struct Case {
        const char* Locale;
        std::uint16_t Id;
    };
    const Case cases[] = {
        {"ja_JP", LangIdJapaneseJapan},
        {"en_US", LangIdEnglishUnitedStates},
        {"de_DE", LangIdEnglishUnitedStates},
        {"C", LangIdEnglishUnitedStates},
    };
    for (const Case& c : cases) EXPECT_EQ(LanguageIdOf(QLocale(QString::fromLatin1(c.Locale))), c.Id) << c.Locale;
}

}  // namespace
