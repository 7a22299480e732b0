// Saves a picture of the main window as the desktop shows it at start, for the software
// centre's listing (docs/screenshot.png):
//   QT_QPA_PLATFORM=offscreen window_screenshot OUT.png
// Run from a build folder, so the window reads the Device.ini beside it.
#include <QApplication>
#include <QPixmap>
#include <cstdio>

#include "app/Mainfrm.h"
#include "app/ProgramForms.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_screenshot OUT.png\n");
        return 2;
    }
    QApplication application(argc, argv);
    ProgramForms forms = CreateProgramForms();
    forms.Main->show();
    QApplication::processEvents();
    const bool saved = forms.Main->grab().save(QString::fromLocal8Bit(argv[1]), "PNG");
    DestroyProgramForms(forms);
    if (!saved) std::fprintf(stderr, "window_screenshot: cannot write %s\n", argv[1]);
    return saved ? 0 : 1;
}
