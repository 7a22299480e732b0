#include "app/ProgramForms.h"

#include "app/GuardedApplication.h"
#include "app/Mainfrm.h"
#include "app/QtTranslations.h"
#include "config/Config.h"

ProgramForms CreateProgramForms() {
    ProgramForms forms;
    forms.Main = new TMainForm;
    MainForm = forms.Main;
    try {
        forms.Main->FormCreate();
    } catch (...) {
        ShowCurrentException();
    }
    // Qt's own buttons and dialogs in the window's language, before anything asks a question.
    InstallQtTranslations(forms.Main->Lang);
    forms.Config = new TConfigForm(forms.Main->Lang, *forms.Main, forms.Main);
    forms.Main->Config = forms.Config;
    return forms;
}

void DestroyProgramForms(ProgramForms& forms) {
    if (!forms.Main) return;
    // Every operation closes the line when it ends; this only guards the way out of the
    // program against one that could not (the chip must not stay in reset).
    forms.Main->LetGoOfChip();
    forms.Main->FormDestroy();
    // The dialog holds references to the main window's Lang and host, so it goes first.
    forms.Main->Config = nullptr;
    delete forms.Config;
    delete forms.Main;
    RemoveQtTranslations();
    forms = {};
}
