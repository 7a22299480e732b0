#include "app/Mainfrm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QResizeEvent>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/FileFilters.h"
#include "app/GuardedApplication.h"
#include "app/ImageFileWatch.h"
#include "app/MainStatusBar.h"
#include "app/ProductionForm.h"
#include "app/RecentFiles.h"
#include "config/Config.h"
#include "device/MemoryImages.h"
#include "lang/UserLanguage.h"
#include "lang/qt/MessageBox.h"

#include "chip/OpenProgrammer.h"
#include "platform/Clock.h"
#include "platform/ExecutablePath.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolders.h"
#include "sim/SimStateKeeper.h"
#include "sim/SimulatorPort.h"
#include "sim/VirtualTarget.h"

TMainForm* MainForm = nullptr;

// The icons are compiled into this static library; nothing else would pull them in.
static void InitIconResources() { Q_INIT_RESOURCE(icons); }

namespace {

// The design: a 12-pixel Japanese-capable proportional UI font (9 points at 96 dpi) with the
// Shift-JIS character set, and the hex views in a 12-pixel fixed-pitch font.
// Closing the window while a command runs.
constexpr const char* CloseDuringCommandQuestion = "A command is running. Stop it and close?";
constexpr const char* FormFontFace = "IPAPGothic";
constexpr int FormFontPoints = 9;
constexpr const char* ViewFontFace = "Courier New";
constexpr int ViewFontPixels = 12;

constexpr int ToolBarHeight = 48;
constexpr QSize CommandButtonSize(75, 44);
constexpr QSize CommandIconSize(24, 24);
constexpr int ToolSeparatorWidth = 4;
constexpr int PanelHeight = 37;
constexpr int CodeViewHeight = 276;
constexpr int SplitterWidth = 3;
// The design's port selector holds a name such as COM1. Device paths need more room: cut to
// "/dev/tt" the selector would not tell the console's port from the programmer's cable.
constexpr int PortSelectorWidth = 69;
constexpr int PortSelectorMaxWidth = 160;
// The design's device selector cuts names such as "ATmega328P"; it grows to the longest name.
constexpr int DeviceSelectorWidth = 97;
constexpr int DeviceSelectorMaxWidth = 200;
// The programmer selector beside the port; the controls right of the port move along by its room.
// The programmer selector sits at the right end of the status bar: the panel of selectors has
// no room the design leaves free, and the window keeps the design's size.
constexpr int ProgrammerSelectorWidth = 130;
// Room kept right of the progress bar when the selectors push it along.
constexpr int RightMargin = 8;
// The progress display: the step above, the time left beside the bar; at the window's
// starting width the bar ends this far from its right edge, and keeps that distance
// when the window is made wider.
constexpr int StartWindowWidth = 612;
constexpr int ModeLblX = 344;
constexpr int ProgLblX = 248;
constexpr int ProgBarX = 348;
constexpr int ProgBarWidth = 150;
constexpr int BarRightGap = StartWindowWidth - (ProgBarX + ProgBarWidth);

QToolButton* MakeCommandButton(QToolBar* bar, const char* name, const char* caption, const char* icon) {
    auto* button = new QToolButton(bar);
    button->setObjectName(QLatin1String(name));
    button->setText(QLatin1String(caption));
    button->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(icon))));
    button->setIconSize(CommandIconSize);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setFixedSize(CommandButtonSize);
    bar->addWidget(button);
    return button;
}

QAction* MakeMenuAction(QMenu* menu, const char* name, const char* caption, const QKeySequence& keys = {}) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QLatin1String(name));
    action->setShortcut(keys);
    return action;
}

QAction* MakeMenuSeparator(QMenu* menu, const char* name) {
    QAction* separator = menu->addSeparator();
    separator->setObjectName(QLatin1String(name));
    return separator;
}

QPlainTextEdit* MakeHexView(QWidget* parent, const char* name) {
    auto* view = new QPlainTextEdit(parent);
    view->setObjectName(QLatin1String(name));
    view->setReadOnly(true);
    view->setUndoRedoEnabled(false);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font{QString::fromLatin1(ViewFontFace)};
    font.setPixelSize(ViewFontPixels);
    font.setStyleHint(QFont::TypeWriter);  // a fixed-pitch face wherever Courier New is missing
    view->setFont(font);
    // A file dropped on a view is the window's to load, not text to insert.
    view->setAcceptDrops(false);
    view->viewport()->setAcceptDrops(false);
    return view;
}

}  // namespace

TMainForm::TMainForm(QWidget* parent)
    : QMainWindow(parent),
      ProgrammerHost(WindowSession),
      Lang(SettingsFolder() / ExecutablePath().filename(), UserLanguageId(), ShippedFilesFolder()),
      Progress([this](const std::string& english) { return Translate(english); }) {
    InitIconResources();
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Pelorix KX4"));
    QFont formFont{QString::fromLatin1(FormFontFace)};
    formFont.setPointSize(FormFontPoints);
    setFont(formFont);
    setProperty("charset", CharsetShiftJis);
    setGeometry(291, 147, 612, 562);

    BuildToolBar();
    BuildSelectorPanel();
    BuildViews();
    StatusBar = new MainStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    setStatusBar(StatusBar);
    cbProgrammer = new QComboBox(StatusBar);
    cbProgrammer->setObjectName(QStringLiteral("cbProgrammer"));
    cbProgrammer->setEditable(false);
    cbProgrammer->setFixedWidth(ProgrammerSelectorWidth);
    StatusBar->addPermanentWidget(cbProgrammer);
    BuildMenu();
    BuildFileDialogSettings();

    // The components as the language file sees them, in the order of the form's definition.
    Components = std::make_unique<QtFormComponents>(this);
    Components->AddWidget(ComponentKind::Other, ToolBar1);
    Components->AddWidget(ComponentKind::Button, ReadBtn);
    Components->AddWidget(ComponentKind::Button, ProgBtn);
    Components->AddWidget(ComponentKind::Button, VerifyBtn);
    Components->AddToolSeparator("ToolButton1");
    Components->AddWidget(ComponentKind::Button, BuffClrBtn);
    Components->AddWidget(ComponentKind::Button, DevEraseBtn);
    Components->AddWidget(ComponentKind::Button, BlankCheckBtn);
    Components->AddWidget(ComponentKind::Button, StopBtn);
    Components->AddWidget(ComponentKind::Panel, Panel1);
    Components->AddWidget(ComponentKind::ComboBox, ComPort);
    Components->AddWidget(ComponentKind::Label, Label1);
    Components->AddWidget(ComponentKind::ComboBox, DeviceName);
    Components->AddWidget(ComponentKind::Label, ModeLbl);
    Components->AddWidget(ComponentKind::Label, ProgLbl);
    Components->AddWidget(ComponentKind::Other, ProgBar);
    Components->AddWidget(ComponentKind::Other, Memo);
    Components->AddWidget(ComponentKind::Other, Splitter1);
    Components->AddWidget(ComponentKind::Other, DMemo);
    Components->AddStatusBar("StatusBar", StatusBar);
    Components->AddWidget(ComponentKind::ComboBox, cbProgrammer);
    Components->AddWidget(ComponentKind::Other, MainMenu);
    // The design's items first, in its order; then the items added since.
    for (QObject* item : std::initializer_list<QObject*>{
             File1, mnCodeLoad, LoadEEPROMData1, mnSaveCodeMem, mnSaveDataMem, mnOpenDeviceFile, Exit1, Tool1, mnRead,
             mnProgram, mnVerify, N2, mnBufClear, mnDevErase, mnBlankCheck, mnDetect, mnProduction, N1, mnConfig,
             mnReload, mnRecent, N3, Help1, mnUserGuide, mnAbout})
        Components->AddWidget(ComponentKind::MenuItem, item);
    for (FileDialogSetting* dialog : {&OpenDlg, &EpOpenDlg, &SaveCodeDlg, &SaveDataDlg, &DeviceFileDlg})
        Components->AddFileDialog(dialog);

    // The images stay absent until FormCreate; the chip is simulated on the program clock.
    ReleaseImages();
    InProgMode = false;
    Simulator = std::make_unique<SimulatorPort>(ProgramClock());
    SimulatedOthers = std::make_unique<SimulatedProgrammers>(*Simulator, ProgramClock());
    FillProgrammerList();
    RouteSerialLine();
    Recent = std::make_unique<RecentFiles>();
    // A new build of a file the images hold is offered once no command or box is in the way.
    Watch = new ImageFileWatch([this] { return OperationRunning() || QApplication::activeModalWidget() != nullptr; },
                               [this](const std::string& file) {
                                   try {
                                       OfferReload(file);
                                   } catch (...) {
                                       ShowCurrentException();
                                   }
                               },
                               this);
    setAcceptDrops(true);
    ConnectHandlers();
}

TMainForm::~TMainForm() {
    if (MainForm == this) MainForm = nullptr;
}

void TMainForm::BuildToolBar() {
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setFixedHeight(ToolBarHeight);
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    // The gap between the chip commands and the buffer commands is the design's 4 pixels.
    ToolBar1->setStyleSheet(QStringLiteral("QToolBar::separator { width: %1px; }").arg(ToolSeparatorWidth));
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    ReadBtn = MakeCommandButton(ToolBar1, "ReadBtn", "Read", "read");
    ProgBtn = MakeCommandButton(ToolBar1, "ProgBtn", "Program", "program");
    VerifyBtn = MakeCommandButton(ToolBar1, "VerifyBtn", "Verify", "verify");
    ToolButton1 = ToolBar1->addSeparator();
    ToolButton1->setObjectName(QStringLiteral("ToolButton1"));
    BuffClrBtn = MakeCommandButton(ToolBar1, "BuffClrBtn", "BuffClear", "buffclear");
    DevEraseBtn = MakeCommandButton(ToolBar1, "DevEraseBtn", "DevErase", "deverase");
    BlankCheckBtn = MakeCommandButton(ToolBar1, "BlankCheckBtn", "BlankCheck", "blankcheck");
    StopSeparator = ToolBar1->addSeparator();
    StopSeparator->setObjectName(QStringLiteral("StopSeparator"));
    StopBtn = MakeCommandButton(ToolBar1, "StopBtn", "Stop", "stop");
    StopKey = new QAction(this);
    StopKey->setObjectName(QStringLiteral("StopKey"));
    StopKey->setShortcut(QKeySequence(Qt::Key_Escape));
    addAction(StopKey);
    SetStopUsable(false);
}

void TMainForm::BuildSelectorPanel() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("ClientArea"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);

    // The panel keeps the design's fixed positions: its controls are placed, not laid out.
    Panel1 = new QWidget(central);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setProperty("caption", QString());
    Panel1->setFixedHeight(PanelHeight);
    layout->addWidget(Panel1);

    ComPort = new QComboBox(Panel1);
    ComPort->setObjectName(QStringLiteral("ComPort"));
    ComPort->setEditable(false);
    ComPort->setGeometry(12, 8, PortSelectorWidth, 22);
    ComPort->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    Label1 = new QLabel(QStringLiteral("Device"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(108, 12, 38, 14);

    DeviceName = new QComboBox(Panel1);
    DeviceName->setObjectName(QStringLiteral("DeviceName"));
    DeviceName->setEditable(false);
    DeviceName->setGeometry(148, 8, DeviceSelectorWidth, 22);
    DeviceName->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    ModeLbl = new QLabel(Panel1);
    ModeLbl->setObjectName(QStringLiteral("ModeLbl"));
    ModeLbl->setGeometry(ModeLblX, 2, 250, 15);

    // Right-justified so that the memory name ends where the progress bar begins.
    ProgLbl = new QLabel(Panel1);
    ProgLbl->setObjectName(QStringLiteral("ProgLbl"));
    ProgLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ProgLbl->setGeometry(ProgLblX, 18, 96, 17);

    ProgBar = new QProgressBar(Panel1);
    ProgBar->setObjectName(QStringLiteral("ProgBar"));
    ProgBar->setRange(0, 100);
    ProgBar->setValue(0);
    // The percentage is shown while a transfer runs (ShowProgress), with a tenth: a long
    // Program moves the bar by less than a pixel in minutes.
    ProgBar->setTextVisible(false);
    ProgBar->setGeometry(ProgBarX, 18, ProgBarWidth, 17);
}

namespace {

// Widens selector to its longest item, between its design width and maxWidth, and moves the
// controls right of it by as much; shift holds how far they were moved before.
void FitSelector(QComboBox* selector, int designWidth, int maxWidth, std::initializer_list<QWidget*> rightOfIt,
                 int& shift) {
    const int width = std::clamp(selector->sizeHint().width(), designWidth, maxWidth);
    const int newShift = width - designWidth;
    // A selector that fits its contents sizes itself again a moment after its items change; held
    // to the width chosen here, it keeps to the place the controls beside it were moved for.
    selector->setFixedWidth(width);
    for (QWidget* control : rightOfIt) control->move(control->x() + newShift - shift, control->y());
    shift = newShift;
}

}  // namespace

void TMainForm::FitPortSelector() {
    FitSelector(ComPort, PortSelectorWidth, PortSelectorMaxWidth, {Label1, DeviceName}, PortSelectorShift);
    PlaceProgress();
    KeepProgressInside();
}

void TMainForm::FitDeviceSelector() {
    FitSelector(DeviceName, DeviceSelectorWidth, DeviceSelectorMaxWidth, {}, DeviceSelectorShift);
    PlaceProgress();
    KeepProgressInside();
}

// At least where the selectors push it, and as far right as its distance from the window's
// right edge at the design's width (less what the selectors took of it); the step and the time
// left go along with the bar. The panel, and so the window, is never narrower than the bar's end.
void TMainForm::PlaceProgress() {
    const int shift = PortSelectorShift + DeviceSelectorShift;
    const int pushed = ProgBarX + shift;
    const int gap = std::max(BarRightGap - shift, RightMargin);
    const int barX = std::max(pushed, width() - gap - ProgBarWidth);
    const int offset = barX - ProgBarX;
    ModeLbl->move(ModeLblX + offset, ModeLbl->y());
    ProgLbl->move(ProgLblX + offset, ProgLbl->y());
    ProgBar->move(barX, ProgBar->y());
    Panel1->setMinimumWidth(pushed + ProgBarWidth + RightMargin);
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    PlaceProgress();
}

void TMainForm::KeepProgressInside() {
    const int needed = ProgBar->geometry().right() + 1 + RightMargin;
    if (width() < needed) resize(needed, height());
}

// A caption longer than the design's button (a translation) widens its button, so that two
// captions never touch.
void TMainForm::FitCommandButtons() {
    constexpr int captionMargin = 4;
    for (QToolButton* button : {ReadBtn, ProgBtn, VerifyBtn, BuffClrBtn, DevEraseBtn, BlankCheckBtn, StopBtn}) {
        const int needed = button->fontMetrics().horizontalAdvance(button->text()) + 2 * captionMargin;
        button->setFixedSize(std::max(CommandButtonSize.width(), needed), CommandButtonSize.height());
    }
}

void TMainForm::BuildViews() {
    Splitter1 = new QSplitter(Qt::Vertical, centralWidget());
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(SplitterWidth);
    Splitter1->setChildrenCollapsible(false);
    Memo = MakeHexView(Splitter1, "Memo");
    DMemo = MakeHexView(Splitter1, "DMemo");
    Splitter1->addWidget(Memo);
    Splitter1->addWidget(DMemo);
    // The EEPROM view takes what the code view leaves.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({CodeViewHeight, 1});
    centralWidget()->layout()->addWidget(Splitter1);
}

void TMainForm::BuildMenu() {
    MainMenu = menuBar();
    MainMenu->setObjectName(QStringLiteral("MainMenu"));

    // The keys as desktop programs have them: open, save, reload, quit, help; the chip commands
    // on Ctrl and their letter, the ones that change the chip with Shift as well.
    File1 = MainMenu->addMenu(QStringLiteral("&File"));
    File1->setObjectName(QStringLiteral("File1"));
    mnCodeLoad = MakeMenuAction(File1, "mnCodeLoad", "&Load Code Memory Data", QKeySequence::Open);
    LoadEEPROMData1 = MakeMenuAction(File1, "LoadEEPROMData1", "Load &EEPROM Data", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    mnReload = MakeMenuAction(File1, "mnReload", "&Reload", QKeySequence(Qt::Key_F5));
    mnReload->setEnabled(false);
    mnRecent = File1->addMenu(QStringLiteral("Recent &Files"));
    mnRecent->setObjectName(QStringLiteral("mnRecent"));
    mnRecent->setEnabled(false);
    mnSaveCodeMem = MakeMenuAction(File1, "mnSaveCodeMem", "&Save Code Memory Data", QKeySequence::Save);
    mnSaveDataMem = MakeMenuAction(File1, "mnSaveDataMem", "S&ave EEPROM Data", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    mnOpenDeviceFile = MakeMenuAction(File1, "mnOpenDeviceFile", "Open &Device File...");
    N3 = MakeMenuSeparator(File1, "N3");
    Exit1 = MakeMenuAction(File1, "Exit1", "E&xit", QKeySequence(Qt::CTRL | Qt::Key_Q));

    Tool1 = MainMenu->addMenu(QStringLiteral("Tool"));
    Tool1->setObjectName(QStringLiteral("Tool1"));
    mnRead = MakeMenuAction(Tool1, "mnRead", "&Read", QKeySequence(Qt::CTRL | Qt::Key_R));
    mnProgram = MakeMenuAction(Tool1, "mnProgram", "&Program", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    mnVerify = MakeMenuAction(Tool1, "mnVerify", "&Verify", QKeySequence(Qt::CTRL | Qt::Key_V));
    N2 = MakeMenuSeparator(Tool1, "N2");
    mnBufClear = MakeMenuAction(Tool1, "mnBufClear", "&Buffer Clear", QKeySequence(Qt::CTRL | Qt::Key_L));
    mnDevErase = MakeMenuAction(Tool1, "mnDevErase", "&DeviceErase", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    mnBlankCheck = MakeMenuAction(Tool1, "mnBlankCheck", "Blan&k Check", QKeySequence(Qt::CTRL | Qt::Key_K));
    mnDetect = MakeMenuAction(Tool1, "mnDetect", "De&tect Device", QKeySequence(Qt::CTRL | Qt::Key_D));
    mnProduction = MakeMenuAction(Tool1, "mnProduction", "Pr&oduction");
    N1 = MakeMenuSeparator(Tool1, "N1");
    mnConfig = MakeMenuAction(Tool1, "mnConfig", "&Configuration", QKeySequence(Qt::CTRL | Qt::Key_Comma));

    Help1 = MainMenu->addMenu(QStringLiteral("&Help"));
    Help1->setObjectName(QStringLiteral("Help1"));
    mnUserGuide = MakeMenuAction(Help1, "mnUserGuide", "&User Guide", QKeySequence::HelpContents);
    mnAbout = MakeMenuAction(Help1, "mnAbout", "&About Pelorix");
}

void TMainForm::FinishMenuItems() {
    // The captions of the language file stay as the design has them; an item that opens a window
    // says so with "..." after its caption, in every language.
    for (QAction* item : {mnCodeLoad, LoadEEPROMData1, mnSaveCodeMem, mnSaveDataMem, mnProduction, mnConfig})
        if (!item->text().endsWith(QStringLiteral("..."))) item->setText(item->text() + QStringLiteral("..."));
    // The tool bar's buttons name their keys.
    const std::pair<QToolButton*, QAction*> buttons[] = {{ReadBtn, mnRead}, {ProgBtn, mnProgram},
                                                         {VerifyBtn, mnVerify}, {BuffClrBtn, mnBufClear},
                                                         {DevEraseBtn, mnDevErase}, {BlankCheckBtn, mnBlankCheck}};
    for (const auto& [button, item] : buttons)
        button->setToolTip(button->text() + QStringLiteral(" (") + item->shortcut().toString(QKeySequence::NativeText) +
                           QLatin1Char(')'));
}

void TMainForm::BuildFileDialogSettings() {
    OpenDlg = {"OpenDlg", OpenCodeFilter, ""};
    EpOpenDlg = {"EpOpenDlg", OpenEepromFilter, ""};
    SaveCodeDlg = {"SaveCodeDlg", SaveCodeFilter, "hex"};
    SaveDataDlg = {"SaveDataDlg", SaveEepromFilter, "eep"};
    DeviceFileDlg = {"DeviceFileDlg", DeviceFileFilter, "ini"};
}

void TMainForm::ConnectHandlers() {
    auto bind = [this](auto* sender, auto signal, void (TMainForm::*handler)()) {
        connect(sender, signal, this, [this, handler] { Guarded(handler); });
    };
    bind(ReadBtn, &QToolButton::clicked, &TMainForm::ReadBtnClick);
    bind(ProgBtn, &QToolButton::clicked, &TMainForm::ProgBtnClick);
    bind(VerifyBtn, &QToolButton::clicked, &TMainForm::VerifyBtnClick);
    bind(BuffClrBtn, &QToolButton::clicked, &TMainForm::BuffClrBtnClick);
    bind(DevEraseBtn, &QToolButton::clicked, &TMainForm::DevEraseBtnClick);
    bind(BlankCheckBtn, &QToolButton::clicked, &TMainForm::BlankCheckBtnClick);
    bind(StopBtn, &QToolButton::clicked, &TMainForm::StopBtnClick);
    bind(StopKey, &QAction::triggered, &TMainForm::StopKeyPress);
    // A choice made by the user, also of the device already loaded (which reloads it); a
    // selection made by the program calls the handler itself where it should.
    bind(DeviceName, &QComboBox::activated, &TMainForm::DeviceNameChosen);
    bind(cbProgrammer, &QComboBox::activated, &TMainForm::cbProgrammerChange);
    // A port of another sort (a simulated programmer's, a USBasp's) needs its programmer opened
    // for it; a port the programmer reads at each entry (the line's) is the same programmer.
    connect(ComPort, &QComboBox::currentIndexChanged, this, [this] {
        if (!RunningCommand) RouteSerialLine();
    });

    bind(mnCodeLoad, &QAction::triggered, &TMainForm::mnCodeLoadClick);
    bind(LoadEEPROMData1, &QAction::triggered, &TMainForm::LoadEEPROMData1Click);
    bind(mnSaveCodeMem, &QAction::triggered, &TMainForm::mnSaveCodeMemClick);
    bind(mnSaveDataMem, &QAction::triggered, &TMainForm::mnSaveDataMemClick);
    bind(mnOpenDeviceFile, &QAction::triggered, &TMainForm::mnOpenDeviceFileClick);
    bind(mnReload, &QAction::triggered, &TMainForm::mnReloadClick);
    connect(Exit1, &QAction::triggered, this, &QWidget::close);
    bind(mnRead, &QAction::triggered, &TMainForm::ReadBtnClick);
    bind(mnProgram, &QAction::triggered, &TMainForm::ProgBtnClick);
    bind(mnVerify, &QAction::triggered, &TMainForm::VerifyBtnClick);
    bind(mnBufClear, &QAction::triggered, &TMainForm::BuffClrBtnClick);
    bind(mnDevErase, &QAction::triggered, &TMainForm::DevEraseBtnClick);
    bind(mnBlankCheck, &QAction::triggered, &TMainForm::BlankCheckBtnClick);
    bind(mnConfig, &QAction::triggered, &TMainForm::mnConfigClick);
    bind(mnDetect, &QAction::triggered, &TMainForm::mnDetectClick);
    bind(mnProduction, &QAction::triggered, &TMainForm::mnProductionClick);
    bind(mnUserGuide, &QAction::triggered, &TMainForm::mnUserGuideClick);
    bind(mnAbout, &QAction::triggered, &TMainForm::mnAboutClick);
}

// "Simulator" (in any case) is the virtual chip of the selected device, "Simulator (no chip)" an
// empty socket, an FTDI adapter's name its bit-bang; every other name is a tty of the system.
void TMainForm::RouteSerialLine() {
    ProgrammerEnvironment environment;
    environment.ProgramWideLine = true;
    environment.SimulatedLines = [this](const std::string& portName) -> LineBackend* {
        const QString name = QString::fromStdString(portName);
        if (name.compare(QLatin1String(SimulatorPortName), Qt::CaseInsensitive) == 0)
            return &Simulator->TargetFor(DeviceSectionAt(DeviceName->currentIndex()), DeviceParams);
        if (name.compare(QLatin1String(SimulatorNoChipPortName), Qt::CaseInsensitive) == 0)
            return &Simulator->EmptySocket();
        return nullptr;
    };
    environment.Simulated = SimulatedOthers.get();
    // A detection's programmer has no record: the simulated SerialUPDI socket holds a UPDI part.
    environment.SimulatedUpdiPart =
        SimulatedProgrammers::UpdiPartForDetection(Catalogue, DeviceSectionAt(DeviceName->currentIndex()));
    WindowProgrammer.reset();
    WindowProgrammer = OpenProgrammer(SelectedProgrammerKind(), ComPortText(), WindowSession, environment);
}

void TMainForm::FillProgrammerList() {
    cbProgrammer->clear();
    for (const ProgrammerKindInfo& kind : ProgrammerKinds()) {
        if (!kind.Available) continue;
        // English here: the texts are applied to the form with the rest (its combo boxes' items).
        cbProgrammer->addItem(QString::fromLatin1(kind.Label), QString::fromLatin1(kind.Name));
    }
    cbProgrammer->setCurrentIndex(0);
    cbProgrammer->setToolTip(QStringLiteral("Programmer"));
}

ProgrammerKind TMainForm::SelectedProgrammerKind() const {
    const std::optional<ProgrammerKind> kind =
        ProgrammerKindNamed(cbProgrammer->currentData().toString().toStdString());
    return kind.value_or(ProgrammerKind::SerialCable);
}

void TMainForm::SelectProgrammerKind(ProgrammerKind kind) {
    const int index = cbProgrammer->findData(QString::fromLatin1(InfoOf(kind).Name));
    if (index < 0) return;
    cbProgrammer->setCurrentIndex(index);
    FillPortList();
    RouteSerialLine();
}

// A choice of programmer: its ports in the list, and the window's programmer opened anew for it.
void TMainForm::cbProgrammerChange() {
    FillPortList();
    RouteSerialLine();
}

void TMainForm::Guarded(void (TMainForm::*handler)()) {
    try {
        (this->*handler)();
    } catch (...) {
        ShowCurrentException();
    }
}

void TMainForm::ShowTranslated(const std::string& english) { ShowMessage(Translate(english)); }

void TMainForm::FormCreate() {
    Lang.ApplyToForm(*Components);
    Caption = windowTitle();
    FinishMenuItems();
    FitCommandButtons();
    // The texts stay English; the user learns why the language file was not used.
    if (Lang.LangFileProblem != FileReadProblem::None)
        ShowMessage(Lang.LangFilePath.string() + ": " + Translate(FileReadProblemText(Lang.LangFileProblem)));

    // Until a device is loaded the images have the built-in device's sizes, so that no command
    // ever meets an absent image, also without Device.ini.
    AllocateImages();
    FillDeviceList();
    if (DeviceName->count() > 0) {
        DeviceName->setCurrentIndex(0);
        DeviceNameChange();
    }
    FillPortList();
    LoadMainSettings();
    ClearBuffers(0);
    ShowBuffers();
}

void TMainForm::FormDestroy() {
    ReleaseImages();
    SaveMainSettings();
}

void TMainForm::mnConfigClick() {
    if (Config) Config->exec();
}

bool TMainForm::OperationRunning() const { return RunningCommand || (Config && Config->FuseOperationRunning()); }

void TMainForm::closeEvent(QCloseEvent* event) {
    if (OperationRunning()) {
        // The link must end its operation and release the target before the window goes: Yes
        // stops the command at its next byte (a fuse operation where it waits on the chip) and
        // the window closes when it has ended.
        event->ignore();
        if (!CloseAfterCommand && AskQuestion(Translate(CloseDuringCommandQuestion))) {
            CloseAfterCommand = true;
            StopAsked = true;
            if (!RunningCommand)
                connect(Config, &TConfigForm::FuseOperationEnded, this, [this] { CloseAfterFuseOperation(); },
                        Qt::SingleShotConnection);
        }
        return;
    }
    if (InProgMode) {
        event->ignore();
        return;
    }
    // A production run is stopped, its workers ended, before the window goes; or it goes on.
    if (Production && Production->RunGoing() && !Production->close()) {
        event->ignore();
        return;
    }
    // The dialog is modal: it would stay open over a window that has gone.
    if (Config && Config->isVisible()) Config->reject();
    QMainWindow::closeEvent(event);
}

void TMainForm::CloseAfterFuseOperation() {
    CloseAfterCommand = false;
    StopAsked = false;
    // Closed once the dialog's handler has returned, after whatever the operation had to say.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

// ProgrammerHost

std::string TMainForm::ComPortText() const { return ComPort->currentText().toStdString(); }
bool TMainForm::Enabled() const { return CommandsEnabled; }

// Every control that could start an operation on the one line, or change what the running one
// works on; the views, Stop and the configuration dialog (with its fuse panel) are left alone.
void TMainForm::SetEnabled(bool enabled) {
    CommandsEnabled = enabled;
    for (QWidget* control : std::initializer_list<QWidget*>{ReadBtn, ProgBtn, VerifyBtn, BuffClrBtn, DevEraseBtn,
                                                             BlankCheckBtn, ComPort, cbProgrammer, DeviceName,
                                                             MainMenu})
        control->setEnabled(enabled);
}
void TMainForm::SetProgLbl(const std::string& text) {
    Progress.SetMemory(text);
    ShowProgress();
}
// Qt shows a bar whose range is 0..0 as a busy indicator that keeps moving after the command
// has ended; a transfer of no bytes (a device without EEPROM) must leave a still, empty bar.
void TMainForm::SetProgBarMax(int maximum) {
    Progress.SetMaximum(maximum);
    ShowProgress();
    ProgBar->setMaximum(std::max(maximum, 1));
}
// The labels first: whoever watches the bar sees them as they go with its value.
void TMainForm::SetProgBarPosition(int position) {
    Progress.SetPosition(position);
    ShowProgress();
    ProgBar->setValue(position);
}
void TMainForm::ProcessMessages() { QCoreApplication::processEvents(); }
void TMainForm::SetModeLbl(const std::string& text) {
    Progress.SetMode(text);
    ShowProgress();
}

// The step above the bar, the time left beside it, the percentage in it. A label is set only
// when its text changes: this runs at every byte.
void TMainForm::ShowProgress() {
    auto show = [](QLabel* label, const std::string& text) {
        const QString shown = QString::fromStdString(text);
        if (label->text() != shown) label->setText(shown);
    };
    show(ModeLbl, Progress.StepText());
    show(ProgLbl, Progress.TimeLeftText());
    const QString percent = QString::fromStdString(Progress.PercentText());
    if (ProgBar->format() != percent) ProgBar->setFormat(percent);
    ProgBar->setTextVisible(!percent.isEmpty());
}
std::string TMainForm::Translate(const std::string& english) { return Lang.Translate(english, "Default"); }
ProgramSettings TMainForm::Options() const { return Config ? Config->Settings() : ProgramSettings{}; }
std::string TMainForm::FuseText(int fuse) const { return Config ? Config->FuseText(fuse) : std::string(); }
bool TMainForm::FuseTyped(int fuse) const { return Config && Config->FuseTyped(fuse); }
std::string TMainForm::FuseSource(int fuse) const { return Config ? Config->FuseSource(fuse) : std::string(); }
bool TMainForm::AskYesNo(const std::string& question) { return AskQuestion(question); }
bool TMainForm::FastTransfers() const { return Options().FastTransfers; }
int TMainForm::ChipClockKHz() const { return Options().ChipClockKHz; }
