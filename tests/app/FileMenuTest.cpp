// The File menu: images loaded from and saved to Intel HEX files through the file chooser.
#include <QAction>
#include <QDir>
#include <QPlainTextEdit>

#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>

#include "WindowFixture.h"
#include "app/FileFilters.h"
#include "device/MemoryImages.h"
#include "tests/support/FileSizeLimit.h"

namespace {

using FileMenuTest = WindowFixture;

constexpr const char* FourBytesAtZero = ":040000000C942A0032\r\n:00000001FF\r\n";

TEST_F(FileMenuTest, LoadingCodeErasesOnlyTheCodeImageAndShowsTheFile) {
    StartWindow();
    WriteFile("code.hex", FourBytesAtZero);
    ChosenFile = (Dir / "code.hex").string();
    CodeBuffer[0x100] = 0x00;
    DataBuffer[3] = 0x00;

    Form->mnCodeLoad->trigger();
    EXPECT_TRUE(Recorder.Messages.empty());
    EXPECT_EQ(CodeBuffer[0], 0x0C);
    EXPECT_EQ(CodeBuffer[3], 0x00);
    EXPECT_EQ(CodeBuffer[0x100], 0xFF);
    EXPECT_EQ(DataBuffer[3], 0x00);
    EXPECT_TRUE(Form->Memo->toPlainText().startsWith("00000: 0C 94 2A 00 FF"));
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].Name, "OpenDlg");
    EXPECT_EQ(Requests[0].Filter, OpenCodeFilter);
    EXPECT_EQ(Requests[0].Mode, FileDialogMode::Open);
}

TEST_F(FileMenuTest, LoadingEepromUsesItsOwnDialogAndImage) {
    StartWindow();
    WriteFile("data.eep", FourBytesAtZero);
    ChosenFile = (Dir / "data.eep").string();
    CodeBuffer[0] = 0x00;
    Form->LoadEEPROMData1->trigger();
    EXPECT_TRUE(Recorder.Messages.empty());
    EXPECT_EQ(DataBuffer[1], 0x94);
    EXPECT_EQ(CodeBuffer[0], 0x00);
    EXPECT_TRUE(Form->DMemo->toPlainText().startsWith("0000: 0C 94 2A 00 FF"));
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].Name, "EpOpenDlg");
    EXPECT_EQ(Requests[0].Filter, OpenEepromFilter);
}

TEST_F(FileMenuTest, CancelledDialogChangesNothing) {
    StartWindow();
    ChosenFile.clear();
    CodeBuffer[0] = 0x00;
    Form->mnCodeLoad->trigger();
    Form->mnSaveCodeMem->trigger();
    EXPECT_EQ(CodeBuffer[0], 0x00);
    EXPECT_TRUE(Recorder.Messages.empty());
}

TEST_F(FileMenuTest, FailedLoadsReportTheirCauseAndShowTheImage) {
    struct Case {
        const char* Name;
        const char* Content;  // nullptr: no such file
        const char* Message;
    };
    // Read in part: the image holds what the file gave, and the message says what is wrong.
    const Case cases[] = {
        {"checksum.hex", ":040000000C942A0033\r\n:00000001FF\r\n", "File Open Error"},
        {"short.hex", ":040000000C942A0032\r\n:040000000C94\r\n:00000001FF\r\n", "File Open Error"},
        {"cut.hex", ":0400100001020304E2\r\n", "The file ends without an end record; it may be cut short."},
        {"cut-mid-line.hex", ":0400100001020304E2\r\n:04001400050",
         "The file ends in the middle of line 2, without an end record; it may be cut short."},
        // Code memory of the built-in device ends at 0x3FF.
        {"beyond.hex", ":0403FE000C942A0031\r\n:00000001FF\r\n",
         "The file holds data beyond the end of the device's memory; that data was not loaded."},
    };
    StartWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Recorder.Messages.clear();
        if (c.Content) WriteFile(c.Name, c.Content);
        ChosenFile = (Dir / c.Name).string();
        std::fill(CodeBuffer.begin(), CodeBuffer.end(), 0x11);
        Form->ShowBuffers();

        Form->mnCodeLoad->trigger();
        EXPECT_EQ(Recorder.Messages, std::vector<std::string>{c.Message});
        EXPECT_EQ(CodeBuffer[0x200], 0xFF);  // erased before reading, whatever followed
        // The view already shows the image: the one Program would write.
        const QString shown = Form->Memo->toPlainText();
        EXPECT_TRUE(shown.contains("00200: FF FF"));
        Form->ShowBuffers();
        EXPECT_EQ(Form->Memo->toPlainText(), shown);
        if (std::string(c.Name).starts_with("cut")) {
            // What a cut-short file held is kept and shown.
            EXPECT_EQ(CodeBuffer[0x10], 0x01);
            EXPECT_TRUE(shown.contains("00010: 01 02 03 04 FF"));
        }
    }
    // The bytes of a record with a bad checksum are applied all the same; the bytes of the
    // record beyond the end are stored as far as the image goes.
    EXPECT_EQ(CodeBuffer[0x3FE], 0x0C);
    EXPECT_EQ(CodeBuffer[0x3FF], 0x94);
}

// A file that holds no image at all is refused, and nothing the user had is lost: both images
// and their file stay as they were. The message names the kinds of file the program reads.
TEST_F(FileMenuTest, ARefusedFileLeavesTheImagesAsTheyWere) {
    const std::string notAnImage =
        "The file is not an image file that Pelorix reads: Intel HEX, Motorola S-records, AVR ELF programs, and raw "
        "binary files named .bin.";
    const struct {
        const char* Name;
        const char* Content;  // nullptr: no such file
        std::string Message;
    } cases[] = {
        {"missing.hex", nullptr, "File Open Error"},
        {"page.html", "<html><body>firmware</body></html>\r\n", notAnImage},
        {"empty.hex", "", notAnImage},
        {"notes.txt", "firmware notes\n", notAnImage},
    };
    StartWindow();
    WriteFile("code.hex", FourBytesAtZero);
    ChosenFile = (Dir / "code.hex").string();
    Form->mnCodeLoad->trigger();
    DataBuffer[5] = 0x42;
    const std::vector<std::uint8_t> code = CodeBuffer;
    const QString view = Form->Memo->toPlainText();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Recorder.Messages.clear();
        if (c.Content) WriteFile(c.Name, c.Content);
        ChosenFile = (Dir / c.Name).string();
        for (QAction* load : {Form->mnCodeLoad, Form->LoadEEPROMData1}) {
            load->trigger();
            EXPECT_EQ(Recorder.Messages.back(), c.Message);
            EXPECT_EQ(CodeBuffer, code);
            EXPECT_EQ(DataBuffer[5], 0x42);
            EXPECT_EQ(Form->Memo->toPlainText(), view);
            EXPECT_EQ(Form->ImageFile(1), (Dir / "code.hex").string());
        }
    }
}

TEST_F(FileMenuTest, AFileOfOnlyTheEndRecordLoadsAsAnErasedImage) {
    StartWindow();
    WriteFile("erased.hex", ":00000001FF\r\n");
    ChosenFile = (Dir / "erased.hex").string();
    CodeBuffer[5] = 0x00;
    Form->mnCodeLoad->trigger();
    EXPECT_TRUE(Recorder.Messages.empty());
    EXPECT_EQ(CodeBuffer[5], 0xFF);
}

TEST_F(FileMenuTest, SavingWritesOnlyTheBlocksThatAreNotErased) {
    StartWindow();
    for (int i = 0; i < 16; ++i) DataBuffer[0x10 + i] = static_cast<std::uint8_t>(i);
    ChosenFile = (Dir / "out.eep").string();
    Form->mnSaveDataMem->trigger();
    EXPECT_TRUE(Recorder.Messages.empty());
    EXPECT_EQ(ReadFile("out.eep"), ":10001000000102030405060708090A0B0C0D0E0F68\r\n:00000001FF\r\n");
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].Name, "SaveDataDlg");
    EXPECT_EQ(Requests[0].DefaultExt, "eep");
    EXPECT_EQ(Requests[0].Mode, FileDialogMode::Save);

    ChosenFile = (Dir / "code.hex").string();
    Form->mnSaveCodeMem->trigger();
    EXPECT_EQ(ReadFile("code.hex"), ":00000001FF\r\n");
    EXPECT_EQ(Requests.back().Name, "SaveCodeDlg");
    EXPECT_EQ(Requests.back().DefaultExt, "hex");
}

TEST_F(FileMenuTest, SaveThatCannotCreateTheFileReportsIt) {
    StartWindow();
    ChosenFile = (Dir / "no-such-dir" / "out.hex").string();
    Form->mnSaveCodeMem->trigger();
    EXPECT_EQ(Recorder.Messages, std::vector<std::string>{"File Save Error: No such file or directory"});
}

// Each dialog opens in the folder where a file of its kind (code or EEPROM) was last chosen,
// also after a restart; before any was, in the user's home folder, never the working folder.
TEST_F(FileMenuTest, DialogsOpenWhereAFileOfTheirKindWasLastChosen) {
    const std::string home = QDir::homePath().toStdString();
    std::filesystem::create_directories(Dir / "code");
    std::filesystem::create_directories(Dir / "eeprom");
    WriteFile("code/a.hex", FourBytesAtZero);
    StartWindow();
    Form->mnCodeLoad->trigger();  // cancelled: nothing is remembered
    ChosenFile = (Dir / "code" / "a.hex").string();
    Form->mnCodeLoad->trigger();
    ChosenFile = (Dir / "eeprom" / "b.eep").string();
    Form->mnSaveDataMem->trigger();
    ChosenFile.clear();
    Form->mnSaveCodeMem->trigger();
    Form->LoadEEPROMData1->trigger();
    ASSERT_EQ(Requests.size(), 5u);
    EXPECT_EQ(Requests[0].InitialDir, home);
    EXPECT_EQ(Requests[1].InitialDir, home);
    EXPECT_EQ(Requests[2].InitialDir, home);  // no EEPROM file chosen yet
    EXPECT_EQ(Requests[3].InitialDir, (Dir / "code").string());
    EXPECT_EQ(Requests[4].InitialDir, (Dir / "eeprom").string());

    StopWindow();
    Requests.clear();
    StartWindow();
    Form->mnSaveCodeMem->trigger();
    Form->mnSaveDataMem->trigger();
    ASSERT_EQ(Requests.size(), 2u);
    EXPECT_EQ(Requests[0].InitialDir, (Dir / "code").string());
    EXPECT_EQ(Requests[1].InitialDir, (Dir / "eeprom").string());

    // A folder that has gone since: the home folder, until a file is chosen again.
    std::filesystem::remove_all(Dir / "eeprom");
    Form->LoadEEPROMData1->trigger();
    ASSERT_EQ(Requests.size(), 3u);
    EXPECT_EQ(Requests[2].InitialDir, home);
}

// Every dialog offers all files last, whatever the name of the image.
TEST_F(FileMenuTest, EveryDialogOffersAllFiles) {
    StartWindow();
    Form->mnCodeLoad->trigger();
    Form->LoadEEPROMData1->trigger();
    Form->mnSaveCodeMem->trigger();
    Form->mnSaveDataMem->trigger();
    ASSERT_EQ(Requests.size(), 4u);
    for (const FileDialogRequest& request : Requests) {
        SCOPED_TRACE(request.Name);
        EXPECT_TRUE(QtNameFilters(request.Filter).endsWith(";;All files (*)"));
    }
}

// Saving over a good file on a disk that fills up: "File Save Error" with the disk's reason, and
// the good file is still there, whole.
TEST_F(FileMenuTest, ASaveThatFailsLeavesTheFileThatWasThere) {
    StartWindow();
    WriteFile("code.hex", FourBytesAtZero);
    std::fill(CodeBuffer.begin(), CodeBuffer.end(), 0x00);
    ChosenFile = (Dir / "code.hex").string();
    {
        const ScopedFileSizeLimit fullDisk(40);
        Form->mnSaveCodeMem->trigger();
    }
    EXPECT_EQ(Recorder.Messages, std::vector<std::string>{"File Save Error: File too large"});
    EXPECT_EQ(ReadFile("code.hex"), FourBytesAtZero);
}

TEST(QtNameFiltersTest, PairsBecomeQtFilters) {
    struct Case {
        const char* Pairs;
        const char* Qt;
    };
    const Case cases[] = {
        // A description that ends in its patterns shows them once.
        {"Intel Hex File(*.hex)|*.hex", "Intel Hex File(*.hex)"},
        {"EEPROM Data(*.eep)|*.eep|Intel Hex File(*.hex)|*.hex", "EEPROM Data(*.eep);;Intel Hex File(*.hex)"},
        {"Intel HEXãã¡ã¤ã«(*.hex)|*.hex",
         "Intel HEXãã¡ã¤ã«(*.hex)"},
        {"Images ( *.hex *.eep )|*.hex;*.eep", "Images ( *.hex *.eep )"},
        // Otherwise the patterns are added for Qt to take them from.
        {"Images|*.hex;*.eep", "Images (*.hex *.eep)"},
        {"Data (old)|*.eep", "Data (old) (*.eep)"},
        {"Binary File(*.bin)|*.bin|All files|*", "Binary File(*.bin);;All files (*)"},
        {"Hex(*.ihx)|*.hex", "Hex(*.ihx) (*.hex)"},
        // Patterns given with ";" in the description are shown once, with blanks for Qt to read.
        {"S-Record File(*.srec;*.s19)|*.srec;*.s19", "S-Record File(*.srec *.s19)"},
        {"Program Files(*.hex;*.elf)|*.hex;*.elf|All files|*", "Program Files(*.hex *.elf);;All files (*)"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(QtNameFilters(c.Pairs), QString::fromUtf8(c.Qt)) << c.Pairs;
}

}  // namespace

namespace {

// Qt's own dialog opens wide enough for its columns, the names whole.
TEST(FileDialogTest, OpensWideEnoughForItsColumns) {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    PrepareFileDialog(dialog, {"OpenDlg", OpenCodeFilter, ""}, FileDialogMode::Open);
    EXPECT_GE(dialog.width(), 780);
    EXPECT_GE(dialog.height(), 500);
    const auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(list, nullptr);
    EXPECT_GE(list->header()->sectionSize(0), 320);
    // Each filter once, as Qt reads it.
    EXPECT_TRUE(dialog.nameFilters().front().startsWith("Program Files(*.hex *.elf")) << dialog.nameFilters().front().toStdString();
}

}  // namespace
