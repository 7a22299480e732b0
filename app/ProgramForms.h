#pragma once
// The program's two forms, created and destroyed in the order the program relies on: the main
// window first (its constructor, then FormCreate), then the configuration dialog, which uses the
// main window's Lang and host; at the end the main window's FormDestroy (images released, device
// and port saved), then the dialog (its destructor saves the options), then the main window.
class TMainForm;
class TConfigForm;

struct ProgramForms {
    TMainForm* Main = nullptr;
    TConfigForm* Config = nullptr;
};

// An exception that escapes FormCreate is shown and the program goes on, as for any handler.
ProgramForms CreateProgramForms();
void DestroyProgramForms(ProgramForms& forms);
