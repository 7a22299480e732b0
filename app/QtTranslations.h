#pragma once
// Qt's own texts in the window's language: the standard buttons of the message boxes (the fuse
// question's Yes and No) and the file dialogs. Qt ships them as qtbase_<language>.qm (Debian's
// qt6-translations-l10n). Where that file is missing, Qt's texts stay English without a word:
// the window works as well, its own texts still translated.
#include <QString>
#include <filesystem>

class CMultiLang;

// Qt's name for the language of a language file, by the file's extension ("language.jpn":
// "ja"); empty for English and for an extension not known.
QString QtLanguageOfLanguageFile(const std::filesystem::path& languageFile);

// Where Qt's own translations are installed.
QString QtTranslationsFolder();

// Installs Qt's translation (qtbase_<language>.qm from folder) for the language file that lang
// uses, in place of one installed before. False, with Qt's texts left English, when lang uses no
// language file (none there, or refused), an English one or one of a language not known, or when
// the translation cannot be loaded. Needs the application object.
bool InstallQtTranslations(const CMultiLang& lang, const QString& folder = QtTranslationsFolder());
// Back to Qt's English texts.
void RemoveQtTranslations();
