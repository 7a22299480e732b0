#include "app/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <algorithm>
#include <cctype>
#include <iterator>
#include <memory>
#include <string_view>
#include <system_error>

#include "lang/CMultiLang.h"

namespace {

// Language files are named by the three-letter codes of the languages (language.jpn,
// language.enu); a translator who makes another keeps to them.
struct LanguageCode {
    std::string_view Extension;
    const char* QtName;
};
constexpr LanguageCode LanguageCodes[] = {
    {"jpn", "ja"},    {"deu", "de"},    {"fra", "fr"}, {"esp", "es"}, {"ita", "it"}, {"ptb", "pt_BR"},
    {"rus", "ru"},    {"chs", "zh_CN"}, {"cht", "zh_TW"}, {"kor", "ko"}, {"plk", "pl"}, {"csy", "cs"},
    {"nld", "nl"},    {"sve", "sv"},    {"hun", "hu"}, {"ukr", "uk"}, {"trk", "tr"}, {"dan", "da"},
};

// The installed translator; owned here, as the application object only refers to it.
std::unique_ptr<QTranslator>& Installed() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

}  // namespace

QString QtLanguageOfLanguageFile(const std::filesystem::path& languageFile) {
    std::string extension = languageFile.extension().string();
    if (extension.size() > 1) extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto* found = std::find_if(std::begin(LanguageCodes), std::end(LanguageCodes),
                                     [&](const LanguageCode& code) { return code.Extension == extension; });
    return found == std::end(LanguageCodes) ? QString() : QString::fromLatin1(found->QtName);
}

QString QtTranslationsFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

bool InstallQtTranslations(const CMultiLang& lang, const QString& folder) {
    RemoveQtTranslations();
    std::error_code error;
    // Without its language file the window is English, and so stay Qt's texts.
    if (lang.LangFileProblem != FileReadProblem::None || !std::filesystem::is_regular_file(lang.LangFilePath, error))
        return false;
    const QString language = QtLanguageOfLanguageFile(lang.LangFilePath);
    if (language.isEmpty()) return false;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_") + language, folder)) return false;
    if (!QCoreApplication::installTranslator(translator.get())) return false;
    Installed() = std::move(translator);
    return true;
}

void RemoveQtTranslations() {
    if (!Installed()) return;
    QCoreApplication::removeTranslator(Installed().get());
    Installed().reset();
}
