// What a desktop user expects of the window: a file named on the command line or dropped on it
// opens, the files the images hold are named in the title and the status bar, File > Reload and
// an offer to reload a new build, recent files, keys in the menus, size and place kept, a Help
// menu; and a device change that says what it did to the images.
#include <QAction>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <set>

#include "WindowFixture.h"
#include "app/ImageFileWatch.h"
#include "app/MainStatusBar.h"
#include "app/UrlOpener.h"
#include "app/WindowArguments.h"
#include "device/MemoryImages.h"
#include "platform/ExecutablePath.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* FourBytesAtZero = ":040000000C942A0032\r\n:00000001FF\r\n";
constexpr const char* OtherFourBytes = ":0400000001020304F2\r\n:00000001FF\r\n";

class DesktopHabitsTest : public WindowFixture {
protected:
    void TearDown() override {
        ActiveUrlOpener() = OpenUrlWithDesktop;
        WindowFixture::TearDown();
    }
    std::string PathOf(const char* name) const { return (Dir / name).string(); }
    // A new build replaces the file as a linker does: written beside it and renamed over it.
    void Rebuild(const char* name, const char* content) const {
        WriteFile(std::string(name) + ".new", content);
        fs::rename(Dir / (std::string(name) + ".new"), Dir / name);
    }
    void UseSimulatorPort() { Form->ComPort->setCurrentIndex(Form->ComPort->findText("Simulator")); }
    // A drop of file at the centre of target, as a file manager makes it.
    bool Drop(const std::string& file, QWidget* target) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
        const QPoint at = target->mapTo(Form.get(), target->rect().center());
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Form.get(), &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Form.get(), &drop);
        return drop.isAccepted();
    }
};

TEST_F(DesktopHabitsTest, AFileNamedAtStartIsLoadedIntoTheImageItsNameSays) {
    WriteFile("code.hex", FourBytesAtZero);
    WriteFile("data.eep", OtherFourBytes);
    StartWindow();
    ApplyWindowArguments(ParseWindowArguments({PathOf("code.hex")}), *Form);
    EXPECT_EQ(CodeBuffer[1], 0x94);
    ApplyWindowArguments(ParseWindowArguments({PathOf("data.eep")}), *Form);
    EXPECT_EQ(DataBuffer[1], 0x02);
    EXPECT_EQ(CodeBuffer[1], 0x94);
    EXPECT_TRUE(Recorder.Messages.empty());
    // Both named: the title by their names, the status bar in full.
    EXPECT_EQ(Form->windowTitle(), "code.hex, data.eep - Pelorix KX4");
    EXPECT_EQ(Form->StatusBar->Files(), QString::fromStdString(PathOf("code.hex") + ", " + PathOf("data.eep")));
    // A file that cannot be read says why, as File > Load does.
    ApplyWindowArguments(ParseWindowArguments({PathOf("missing.hex")}), *Form);
    EXPECT_EQ(Recorder.Messages, std::vector<std::string>{"File Open Error"});
    EXPECT_EQ(CodeBuffer[1], 0x94);
}

TEST_F(DesktopHabitsTest, ADroppedFileIsLoadedIntoTheImageOfTheViewItFallsOn) {
    WriteFile("code.hex", FourBytesAtZero);
    WriteFile("data.eep", OtherFourBytes);
    StartWindow();
    EXPECT_TRUE(Form->acceptDrops());
    EXPECT_TRUE(Drop(PathOf("code.hex"), Form->Memo));
    EXPECT_EQ(CodeBuffer[0], 0x0C);
    // On the EEPROM view a HEX file goes to the EEPROM image; an .eep file goes there anywhere.
    EXPECT_TRUE(Drop(PathOf("code.hex"), Form->DMemo));
    EXPECT_EQ(DataBuffer[0], 0x0C);
    EXPECT_TRUE(Drop(PathOf("data.eep"), Form->Memo));
    EXPECT_EQ(DataBuffer[0], 0x01);
    EXPECT_EQ(CodeBuffer[0], 0x0C);
    // A folder is no image to drop.
    EXPECT_FALSE(Drop(Dir.string(), Form->Memo));
    EXPECT_TRUE(Recorder.Messages.empty());
}

// Reload loads the files last loaded again, also once the images were cleared or a device changed.
TEST_F(DesktopHabitsTest, ReloadLoadsTheLastFilesAgain) {
    WriteFile("code.hex", FourBytesAtZero);
    StartWindow();
    EXPECT_FALSE(Form->mnReload->isEnabled());
    ChosenFile = PathOf("code.hex");
    Form->mnCodeLoad->trigger();
    EXPECT_TRUE(Form->mnReload->isEnabled());
    WriteFile("code.hex", OtherFourBytes);
    Form->mnReload->trigger();
    EXPECT_EQ(CodeBuffer[0], 0x01);

    Form->BuffClrBtn->click();
    EXPECT_EQ(CodeBuffer[0], 0xFF);
    EXPECT_EQ(Form->windowTitle(), "Pelorix KX4") << "the images no longer hold the file";
    Form->mnReload->trigger();
    EXPECT_EQ(CodeBuffer[0], 0x01);
    EXPECT_EQ(Form->windowTitle(), "code.hex - Pelorix KX4");
    ChooseDevice("ATmega8");
    EXPECT_EQ(CodeBuffer[0], 0xFF);
    Form->mnReload->trigger();
    EXPECT_EQ(CodeBuffer[0], 0x01);
    EXPECT_TRUE(Recorder.Messages.empty());
}

// The edit, build, program loop: a new build of the file the image holds is offered, once per
// change; a No keeps the image as it is.
TEST_F(DesktopHabitsTest, ANewBuildOfTheFileIsOfferedOnce) {
    WriteFile("code.hex", FourBytesAtZero);
    StartWindow();
    ChosenFile = PathOf("code.hex");
    Form->mnCodeLoad->trigger();
    const std::string question = "code.hex has changed on disk. Load it again?";

    Recorder.Answer = false;
    Rebuild("code.hex", OtherFourBytes);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Recorder.Questions.empty(); }, 5000));
    EXPECT_EQ(Recorder.Questions, std::vector<std::string>{question});
    EXPECT_EQ(CodeBuffer[0], 0x0C);
    QTest::qWait(ImageFileWatch::SettleMs * 2);
    EXPECT_EQ(Recorder.Questions.size(), 1u) << "asked again without a change";

    Recorder.Answer = true;
    Rebuild("code.hex", FourBytesAtZero);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Recorder.Questions.size() == 2; }, 5000));
    EXPECT_EQ(CodeBuffer[0], 0x0C);
    WriteFile("code.hex", OtherFourBytes);  // written in place this time
    ASSERT_TRUE(QTest::qWaitFor([&] { return Recorder.Questions.size() == 3; }, 5000));
    EXPECT_EQ(CodeBuffer[0], 0x01);

    // Once the image holds something else, the file is no longer watched.
    Form->BuffClrBtn->click();
    Rebuild("code.hex", FourBytesAtZero);
    QTest::qWait(ImageFileWatch::SettleMs * 3);
    EXPECT_EQ(Recorder.Questions.size(), 3u);
}

// A change while a command runs waits for its end; a touch that changes nothing is not told.
TEST(ImageFileWatchTest, AChangeWaitsWhileBusyAndATouchIsNoChange) {
    ScratchDirectory scratch;
    const fs::path file = scratch.File("code.hex");
    WriteText(file, FourBytesAtZero);
    bool busy = true;
    std::vector<std::string> told;
    ImageFileWatch watch([&] { return busy; }, [&](const std::string& name) { told.push_back(name); }, nullptr);
    watch.Watch({file.string()});
    fs::permissions(file, fs::perms::owner_exec, fs::perm_options::add);
    QTest::qWait(ImageFileWatch::SettleMs * 2);
    EXPECT_TRUE(told.empty()) << "a change of permissions is no new build";
    WriteText(file, OtherFourBytes);
    QTest::qWait(ImageFileWatch::SettleMs * 2);
    EXPECT_TRUE(told.empty()) << "told while busy";
    busy = false;
    watch.Resume();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !told.empty(); }, 5000));
    EXPECT_EQ(told, std::vector<std::string>{file.string()});
}

TEST_F(DesktopHabitsTest, RecentFilesAreListedNewestFirstAndKeptAcrossStarts) {
    WriteFile("a.hex", FourBytesAtZero);
    WriteFile("b.eep", OtherFourBytes);
    StartWindow();
    EXPECT_FALSE(Form->mnRecent->isEnabled());
    ChosenFile = PathOf("a.hex");
    Form->mnCodeLoad->trigger();
    ChosenFile = PathOf("b.eep");
    Form->LoadEEPROMData1->trigger();
    ChosenFile = PathOf("a.hex");
    Form->mnCodeLoad->trigger();
    auto entries = [this] {
        QStringList texts;
        for (const QAction* action : Form->mnRecent->actions()) texts << action->text();
        return texts;
    };
    const QStringList expected{"&1 " + QString::fromStdString(PathOf("a.hex")),
                               "&2 " + QString::fromStdString(PathOf("b.eep")) + " (EEPROM)"};
    EXPECT_EQ(entries(), expected);
    StopWindow();

    StartWindow();
    EXPECT_TRUE(Form->mnRecent->isEnabled());
    EXPECT_EQ(entries(), expected);
    Form->mnRecent->actions()[1]->trigger();
    EXPECT_EQ(DataBuffer[0], 0x01);
    EXPECT_EQ(CodeBuffer[0], 0xFF);
    // A file that has gone is said, and leaves the list.
    fs::remove(Dir / "a.hex");
    Form->mnRecent->actions()[1]->trigger();
    EXPECT_EQ(Recorder.Messages, std::vector<std::string>{"File Open Error"});
    EXPECT_EQ(entries(), QStringList{"&1 " + QString::fromStdString(PathOf("b.eep")) + " (EEPROM)"});
}

TEST_F(DesktopHabitsTest, TheMenusHaveTheDesktopsKeys) {
    StartWindow();
    const std::map<QAction*, QKeySequence> keys = {
        {Form->mnCodeLoad, QKeySequence(QKeySequence::Open)},
        {Form->LoadEEPROMData1, QKeySequence("Ctrl+Shift+O")},
        {Form->mnReload, QKeySequence("F5")},
        {Form->mnSaveCodeMem, QKeySequence(QKeySequence::Save)},
        {Form->mnSaveDataMem, QKeySequence("Ctrl+Shift+S")},
        {Form->Exit1, QKeySequence("Ctrl+Q")},
        {Form->mnRead, QKeySequence("Ctrl+R")},
        {Form->mnProgram, QKeySequence("Ctrl+Shift+P")},
        {Form->mnVerify, QKeySequence("Ctrl+V")},
        {Form->mnBufClear, QKeySequence("Ctrl+L")},
        {Form->mnDevErase, QKeySequence("Ctrl+Shift+E")},
        {Form->mnBlankCheck, QKeySequence("Ctrl+K")},
        {Form->mnDetect, QKeySequence("Ctrl+D")},
        {Form->mnConfig, QKeySequence("Ctrl+,")},
        {Form->mnUserGuide, QKeySequence(QKeySequence::HelpContents)},
    };
    std::set<QKeySequence> seen;
    for (const auto& [action, key] : keys) {
        EXPECT_EQ(action->shortcut(), key) << action->objectName().toStdString();
        EXPECT_TRUE(seen.insert(key).second) << "one key for two items: " << key.toString().toStdString();
    }
    // The tool bar's buttons name them.
    EXPECT_TRUE(Form->ReadBtn->toolTip().contains(QKeySequence("Ctrl+R").toString(QKeySequence::NativeText)));
    // A key reaches its item: Ctrl+O opens the code file's dialog.
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    QTest::keyClick(Form.get(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].Name, "OpenDlg");
}

TEST_F(DesktopHabitsTest, TheWindowComesBackAsLargeAndWhereItWas) {
    StartWindow();
    Form->setGeometry(QRect(40, 30, 700, 500));
    const QRect geometry = Form->geometry();
    StopWindow();
    StartWindow();
    EXPECT_EQ(Form->geometry(), geometry);
}

TEST_F(DesktopHabitsTest, HelpOpensTheUserGuideAndSaysWhatTheProgramIs) {
    std::vector<QUrl> opened;
    bool opens = true;
    ActiveUrlOpener() = [&](const QUrl& url) {
        opened.push_back(url);
        return opens;
    };
    StartWindow();
    // Run from its folder, the guide is the README beside the program.
    Form->mnUserGuide->trigger();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(Recorder.Messages, std::vector<std::string>{"The user guide is not installed: " + PathOf("README.md")});
    WriteFile("README.md", "# Pelorix\n");
    Recorder.Messages.clear();
    Form->mnUserGuide->trigger();
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl::fromLocalFile(QString::fromStdString(PathOf("README.md")))});
    EXPECT_TRUE(Recorder.Messages.empty());
    opens = false;
    Form->mnUserGuide->trigger();
    EXPECT_EQ(Recorder.Messages,
              std::vector<std::string>{"No program of the desktop could open the user guide: " + PathOf("README.md")});

    Recorder.Messages.clear();
    Form->mnAbout->trigger();
    ASSERT_EQ(Recorder.Messages.size(), 1u);
    EXPECT_TRUE(Recorder.Messages[0].starts_with("Pelorix 0.1.0\n")) << Recorder.Messages[0];
    EXPECT_NE(Recorder.Messages[0].find("MIT licence"), std::string::npos);
}

TEST(UserGuidePathTest, InstalledTheGuideLiesAmongThePackagesDocuments) {
    ScratchDirectory scratch;
    fs::create_directories(scratch.File("usr/bin"));
    fs::create_directories(scratch.File("usr/share/pelorix"));
    OverrideExecutablePath(scratch.File("usr/bin/pelorix"));
    EXPECT_EQ(UserGuidePath(), scratch.File("usr/share/doc/pelorix/README.md"));
    OverrideExecutablePath({});
}

// Another device clears the images: said when they held something, and asked first when what
// they hold is a Read that no file keeps.
TEST_F(DesktopHabitsTest, ADeviceChangeSaysItClearedTheImagesAndAsksOverAnUnsavedRead) {
    WriteFile("code.hex", FourBytesAtZero);
    StartWindow();
    ChooseDevice("ATmega328P");
    ChosenFile = PathOf("code.hex");
    Form->mnCodeLoad->trigger();
    ChooseDevice("ATmega8");
    EXPECT_TRUE(Recorder.Questions.empty()) << "the file keeps the images";
    EXPECT_EQ(Form->StatusBar->Note(), "The images were cleared for the ATmega8.");
    EXPECT_EQ(Form->windowTitle(), "Pelorix KX4");
    // Nothing held: nothing to say.
    ChooseDevice("ATmega328P");
    EXPECT_TRUE(Form->StatusBar->Note().isEmpty());

    UseSimulatorPort();
    Form->ReadBtn->click();
    ASSERT_TRUE(Recorder.Messages.empty()) << Recorder.Messages.front();
    CodeBuffer[0] = 0x12;  // what the chip held
    Recorder.Answer = false;
    ChooseDevice("ATmega8");
    ASSERT_EQ(Recorder.Questions.size(), 1u);
    EXPECT_EQ(Form->DeviceName->currentText(), "ATmega328P");
    EXPECT_EQ(CodeBuffer[0], 0x12);
    // Saved, the Read is kept in a file: no question.
    ChosenFile = PathOf("read.hex");
    Form->mnSaveCodeMem->trigger();
    ChosenFile = PathOf("read.eep");
    Form->mnSaveDataMem->trigger();
    ChooseDevice("ATmega8");
    EXPECT_EQ(Recorder.Questions.size(), 1u);
    EXPECT_EQ(Form->DeviceName->currentText(), "ATmega8");
}

// The progress display keeps to the window's right edge, and the window is never narrower than it.
TEST_F(DesktopHabitsTest, TheProgressDisplayFollowsTheWindowsRightEdge) {
    StartWindow();
    Form->show();
    const int gap = Form->width() - Form->ProgBar->geometry().right();
    const int labelToBar = Form->ProgBar->x() - Form->ModeLbl->x();
    Form->resize(Form->width() + 200, Form->height());
    QCoreApplication::processEvents();
    EXPECT_EQ(Form->width() - Form->ProgBar->geometry().right(), gap);
    EXPECT_EQ(Form->ProgBar->x() - Form->ModeLbl->x(), labelToBar);
    Form->resize(300, Form->height());
    QCoreApplication::processEvents();
    EXPECT_GE(Form->width(), Form->ProgBar->geometry().right() + 1);
    EXPECT_GT(Form->ProgBar->x(), Form->DeviceName->geometry().right());
}

}  // namespace
