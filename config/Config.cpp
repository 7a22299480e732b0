#include "config/Config.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <exception>

#include "config/FuseBitsButtons.h"
#include "config/ProgramSettingFile.h"
#include "lang/CMultiLang.h"
#include "lang/qt/QtFormComponents.h"
#include "platform/ExecutablePath.h"
#include "platform/IniFile.h"

TConfigForm* ConfigForm = nullptr;

namespace {

// The font of both forms: a Japanese-capable face; the character set rides along in a
// property because Qt fonts have none and the language file's font entries carry one.
constexpr const char* FormFontFace = "IPAPGothic";
constexpr int FormFontPoints = 9;

constexpr int ClientWidth = 359;
constexpr int ClientHeight = 388;

template <class Widget>
Widget* Named(Widget* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

TConfigForm::TConfigForm(CMultiLang& lang, ProgrammerHost& host, QWidget* parent)
    : QDialog(parent), Lang(lang), Host(host)
{
    setObjectName(QStringLiteral("ConfigForm"));
    setWindowTitle(QStringLiteral("Configuration"));
    setFont(QFont(QString::fromLatin1(FormFontFace), FormFontPoints));
    setProperty("charset", CharsetShiftJis);
    setModal(true);

    BuildControls();
    PlaceControls();
    PlaceTransferBox();
    ConnectHandlers();
    if (!ConfigForm)
        ConfigForm = this;
    FormCreate();
    // Fuse bits by name, beside the dialog's own fuse rows.
    new TFuseBitsButtons(*this, host);
    ShowFusesOfDevice();
}

TConfigForm::~TConfigForm()
{
    FormDestroy();
    if (ConfigForm == this)
        ConfigForm = nullptr;
}

// Components are created in the order of the form's definition; the language file's
// first-run entries follow this order, so it must not change casually.
void TConfigForm::BuildControls()
{
    ProgramBox = Named(new QGroupBox(QStringLiteral("Program"), this), "ProgramBox");
    ReadBox = Named(new QGroupBox(QStringLiteral("Read"), this), "ReadBox");
    VerifyBox = Named(new QGroupBox(QStringLiteral("Verify"), this), "VerifyBox");
    FuseBox = Named(new QGroupBox(QStringLiteral("Fuse"), this), "FuseBox");

    auto checkBox = [](const char* caption, QWidget* parent, const char* name) {
        auto* box = Named(new QCheckBox(QString::fromLatin1(caption), parent), name);
        box->setChecked(true);
        return box;
    };
    chChipErase = checkBox("Chip Erase", ProgramBox, "chChipErase");
    chWriteProg = checkBox("WriteProgram", ProgramBox, "chWriteProg");
    chWriteData = checkBox("WriteEEPROM", ProgramBox, "chWriteData");
    chVerify = checkBox("Verify", ProgramBox, "chVerify");
    chProtect = checkBox("Protect", ProgramBox, "chProtect");
    chProtect->setChecked(false);
    chSignature = checkBox("Check Signature", ProgramBox, "chSignature");
    chBankCheck = checkBox("BankCheck", ProgramBox, "chBankCheck");
    chWriteFuse = checkBox("WriteFuse", ProgramBox, "chWriteFuse");
    chSigRead = checkBox("Check Signature", ReadBox, "chSigRead");
    chSigVerify = checkBox("Check Signature", VerifyBox, "chSigVerify");

    cbProtect = Named(new QComboBox(ProgramBox), "cbProtect");
    cbProtect->addItems({QStringLiteral("NONE"), QStringLiteral("Program Disable"),
                         QStringLiteral("Program&Verify Disable")});
    cbProtect->setCurrentIndex(0);

    CancelBtn = Named(new QPushButton(QStringLiteral("Cancel"), this), "CancelBtn");
    OkBtn = Named(new QPushButton(QStringLiteral("OK"), this), "OkBtn");
    OkBtn->setDefault(true);

    LFuseLbl = Named(new QLabel(QStringLiteral("LFuse(hex)"), FuseBox), "LFuseLbl");
    EFuseLbl = Named(new QLabel(QStringLiteral("ExFuse(hex)"), FuseBox), "EFuseLbl");
    HFuseLbl = Named(new QLabel(QStringLiteral("HFuse(hex)"), FuseBox), "HFuseLbl");
    LFReadBtn = Named(new QPushButton(QStringLiteral("Read"), FuseBox), "LFReadBtn");
    LFWriteBtn = Named(new QPushButton(QStringLiteral("Write"), FuseBox), "LFWriteBtn");
    EFReadBtn = Named(new QPushButton(QStringLiteral("Read"), FuseBox), "EFReadBtn");
    EFWriteBtn = Named(new QPushButton(QStringLiteral("Write"), FuseBox), "EFWriteBtn");
    HFReadBtn = Named(new QPushButton(QStringLiteral("Read"), FuseBox), "HFReadBtn");
    HFWriteBtn = Named(new QPushButton(QStringLiteral("Write"), FuseBox), "HFWriteBtn");
    edLFuse = Named(new QLineEdit(FuseBox), "edLFuse");
    edEFuse = Named(new QLineEdit(FuseBox), "edEFuse");
    edHFuse = Named(new QLineEdit(FuseBox), "edHFuse");
    // Enter presses the focused button (Cancel cancels, Read reads); in an edit box or on a
    // check box, where no button has focus, it goes to OK, the dialog's default.
    for (QPushButton* button : {CancelBtn, LFReadBtn, LFWriteBtn, EFReadBtn, EFWriteBtn, HFReadBtn, HFWriteBtn})
        button->setAutoDefault(true);

    TransferBox = Named(new QGroupBox(QStringLiteral("Transfer"), this), "TransferBox");
    chFastTransfers = Named(new QCheckBox(QStringLiteral("Fast transfers"), TransferBox), "chFastTransfers");
    chFastTransfers->setToolTip(QStringLiteral(
        "Use it always with a USB serial adapter, and with any cable that works reliably: the same "
        "bytes are read and written with fewer line operations and waits (two line changes per bit, "
        "no wait after a byte loaded into a page, the chip asked until it is ready)."));
    ChipClockLbl = Named(new QLabel(QStringLiteral("Chip clock"), TransferBox), "ChipClockLbl");
    ChipClockLbl->setToolTip(QStringLiteral(
        "The clock the chip runs on: 1 MHz as most parts leave the factory. An FTDI adapter keeps "
        "SCK slow enough for it; set the crystal's frequency once the fuses select it, and "
        "programming through the adapter goes faster."));
    edChipClock = Named(new QDoubleSpinBox(TransferBox), "edChipClock");
    edChipClock->setDecimals(3);
    edChipClock->setRange(SlowestChipClockKHz / 1000.0, FastestChipClockKHz / 1000.0);
    edChipClock->setSingleStep(1.0);
    edChipClock->setSuffix(QStringLiteral(" MHz"));
    edChipClock->setValue(FactoryChipClockKHz / 1000.0);
    ChipClockLbl->setBuddy(edChipClock);
}

// Left column from top to bottom: Read, Verify, Program, Fuse; OK above Cancel on the right.
void TConfigForm::PlaceControls()
{
    setFixedSize(ClientWidth, ClientHeight);

    constexpr int boxX = 8, boxWidth = 257, inner = 12, innerWidth = boxWidth - 2 * inner;
    constexpr int rowHeight = 18, titleHeight = 18;
    ReadBox->setGeometry(boxX, 4, boxWidth, 42);
    chSigRead->setGeometry(inner, titleHeight, innerWidth, rowHeight);
    VerifyBox->setGeometry(boxX, 50, boxWidth, 42);
    chSigVerify->setGeometry(inner, titleHeight, innerWidth, rowHeight);

    ProgramBox->setGeometry(boxX, 96, boxWidth, 190);
    QCheckBox* programRows[] = {chSignature, chChipErase, chBankCheck, chWriteProg,
                                chWriteData, chWriteFuse, chVerify, chProtect};
    int y = titleHeight;
    for (QCheckBox* row : programRows) {
        row->setGeometry(inner, y, innerWidth, rowHeight);
        y += rowHeight;
    }
    cbProtect->setGeometry(inner + 18, y, innerWidth - 18, 22);

    FuseBox->setGeometry(boxX, 290, boxWidth, 94);
    struct FuseRow {
        QLabel* Label;
        QLineEdit* Edit;
        QPushButton* Read;
        QPushButton* Write;
    };
    // Rows top to bottom: low, high, extended (the fuse index order).
    const FuseRow fuseRows[] = {{LFuseLbl, edLFuse, LFReadBtn, LFWriteBtn},
                                {HFuseLbl, edHFuse, HFReadBtn, HFWriteBtn},
                                {EFuseLbl, edEFuse, EFReadBtn, EFWriteBtn}};
    y = 20;
    for (const FuseRow& row : fuseRows) {
        row.Label->setGeometry(8, y, 76, 22);
        row.Edit->setGeometry(86, y, 52, 22);
        row.Read->setGeometry(142, y, 52, 22);
        row.Write->setGeometry(198, y, 52, 22);
        y += 24;
    }

    OkBtn->setGeometry(276, 10, 75, 25);
    CancelBtn->setGeometry(276, 42, 75, 25);

    // Tab through the dialog as it reads, not in the order the components were created.
    QWidget* tabOrder[] = {chSigRead, chSigVerify, chSignature, chChipErase, chBankCheck,
                           chWriteProg, chWriteData, chWriteFuse, chVerify, chProtect,
                           cbProtect, edLFuse, LFReadBtn, LFWriteBtn, edHFuse, HFReadBtn,
                           HFWriteBtn, edEFuse, EFReadBtn, EFWriteBtn, OkBtn, CancelBtn};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
}

void TConfigForm::PlaceTransferBox()
{
    constexpr int gap = 4, height = 68, inner = 12, rowHeight = 18, titleHeight = 18;
    constexpr int clockRow = titleHeight + rowHeight + 4, labelWidth = 86, editWidth = 100, editHeight = 22;
    const QRect fuse = FuseBox->geometry();
    TransferBox->setGeometry(fuse.x(), fuse.bottom() + 1 + gap, fuse.width(), height);
    chFastTransfers->setGeometry(inner, titleHeight, fuse.width() - 2 * inner, rowHeight);
    ChipClockLbl->setGeometry(inner, clockRow, labelWidth, editHeight);
    edChipClock->setGeometry(inner + labelWidth, clockRow, editWidth, editHeight);
    setFixedSize(width(), TransferBox->geometry().bottom() + 1 + gap);
    setTabOrder(EFWriteBtn, chFastTransfers);
    setTabOrder(chFastTransfers, edChipClock);
    setTabOrder(edChipClock, OkBtn);
}

void TConfigForm::ConnectHandlers()
{
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    for (QPushButton* button : {LFReadBtn, HFReadBtn, EFReadBtn})
        connect(button, &QPushButton::clicked, this, [this, button] { FReadBtnClick(button); });
    for (QPushButton* button : {LFWriteBtn, HFWriteBtn, EFWriteBtn})
        connect(button, &QPushButton::clicked, this, [this, button] { FWriteBtnClick(button); });
    ConnectFusePanel();
}

void TConfigForm::FormCreate()
{
    QtFormComponents components(this);
    for (QGroupBox* box : {ProgramBox, ReadBox, VerifyBox, FuseBox})
        components.AddWidget(ComponentKind::GroupBox, box);
    for (QCheckBox* box : {chChipErase, chWriteProg, chWriteData, chVerify, chProtect, chSignature,
                           chBankCheck, chWriteFuse, chSigRead, chSigVerify})
        components.AddWidget(ComponentKind::CheckBox, box);
    components.AddWidget(ComponentKind::ComboBox, cbProtect);
    components.AddWidget(ComponentKind::Button, CancelBtn);
    components.AddWidget(ComponentKind::Button, OkBtn);
    for (QLabel* label : {LFuseLbl, EFuseLbl, HFuseLbl})
        components.AddWidget(ComponentKind::Label, label);
    for (QPushButton* button : {LFReadBtn, LFWriteBtn, EFReadBtn, EFWriteBtn, HFReadBtn, HFWriteBtn})
        components.AddWidget(ComponentKind::Button, button);
    for (QLineEdit* edit : {edLFuse, edEFuse, edHFuse})
        components.AddWidget(ComponentKind::Other, edit);
    components.AddWidget(ComponentKind::GroupBox, TransferBox);
    components.AddWidget(ComponentKind::CheckBox, chFastTransfers);
    components.AddWidget(ComponentKind::Label, ChipClockLbl);
    components.AddWidget(ComponentKind::Other, edChipClock);
    Lang.ApplyToForm(components);
    FitTranslatedTexts();

    // Missing file, section or keys leave the dialog's own defaults; settings errors are never
    // worth a message at start-up.
    TOptionSnapshot options = ReadOptionControls();
    try {
        LoadProgramSetting(IniFile(SettingsFilePath()), options);
    } catch (const std::exception&) {
    }
    SetOptionControls(options);
}

// Long tool tips as paragraphs, which Qt wraps, rather than one line across the screen; the chip
// clock's explains its box as well as its label. The fuse labels' column grows to the widest
// label (a translation may need more than the design's width), and the rest of the dialog with it.
void TConfigForm::FitTranslatedTexts()
{
    edChipClock->setToolTip(ChipClockLbl->toolTip());
    for (QWidget* widget : std::initializer_list<QWidget*>{chFastTransfers, ChipClockLbl, edChipClock}) {
        const QString tip = widget->toolTip();
        if (!tip.isEmpty() && !Qt::mightBeRichText(tip))
            widget->setToolTip(QStringLiteral("<p>") + tip.toHtmlEscaped() + QStringLiteral("</p>"));
    }

    int labelWidth = 0;
    for (QLabel* label : {LFuseLbl, HFuseLbl, EFuseLbl})
        labelWidth = std::max(labelWidth, label->sizeHint().width());
    const int grow = labelWidth - LFuseLbl->width();
    if (grow <= 0)
        return;
    for (QLabel* label : {LFuseLbl, HFuseLbl, EFuseLbl})
        label->resize(labelWidth, label->height());
    for (QWidget* right : std::initializer_list<QWidget*>{edLFuse, edHFuse, edEFuse, LFReadBtn, HFReadBtn, EFReadBtn,
                                                          LFWriteBtn, HFWriteBtn, EFWriteBtn})
        right->move(right->x() + grow, right->y());
    for (QGroupBox* box : {ReadBox, VerifyBox, ProgramBox, FuseBox, TransferBox})
        box->resize(box->width() + grow, box->height());
    for (QWidget* child : {chSigRead, chSigVerify, chSignature, chChipErase, chBankCheck, chWriteProg, chWriteData,
                           chWriteFuse, chVerify, chProtect, chFastTransfers})
        child->resize(child->width() + grow, child->height());
    cbProtect->resize(cbProtect->width() + grow, cbProtect->height());
    for (QPushButton* button : {OkBtn, CancelBtn})
        button->move(button->x() + grow, button->y());
    setFixedSize(width() + grow, height());
}

void TConfigForm::FormDestroy()
{
    if (Destroyed)
        return;
    Destroyed = true;
    // Saved even when the dialog was never opened, so a first start creates the section.
    try {
        IniFile ini(SettingsFilePath());
        SaveProgramSetting(ini, ReadOptionControls());
    } catch (const std::exception&) {
        // An unwritable settings file costs the options of the next start, nothing more.
    }
}

void TConfigForm::FormActivate()
{
    OptionSnapshot = ReadOptionControls();
    Accepted = false;
}

void TConfigForm::OkBtnClick()
{
    Accepted = true;
    accept();
}

void TConfigForm::FormClose()
{
    // Cancel, Esc and the close box all mean "leave my options as they were". chBankCheck,
    // chWriteFuse and the fuse boxes are not persisted and keep what the user left in them.
    if (!Accepted)
        SetOptionControls(OptionSnapshot);
}

void TConfigForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show (restoring a minimised window) is not a new showing: the snapshot
    // taken when the dialog opened must survive it.
    if (!event->spontaneous()) {
        ShowFusesOfDevice();
        FormActivate();
    }
}

void TConfigForm::done(int result)
{
    FormClose();
    // The inside of the dialog, not its frame: a window manager's frame is not always known to
    // the window when it closes (it is learnt from the manager some time after the first show),
    // and a frame corner taken for the inside's would put the dialog a title bar lower each time.
    LastPlace = geometry().topLeft();
    QDialog::done(result);
}

void TConfigForm::setVisible(bool visible)
{
    if (visible && LastPlace && !isVisible())
        setGeometry(QRect(*LastPlace, size()));
    QDialog::setVisible(visible);
}

ProgramSettings TConfigForm::Settings() const
{
    ProgramSettings settings;
    settings.SigCheckOnRead = chSigRead->isChecked();
    settings.SigCheckOnVerify = chSigVerify->isChecked();
    settings.Signature = chSignature->isChecked();
    settings.ChipErase = chChipErase->isChecked();
    settings.BankCheck = chBankCheck->isChecked();
    settings.WriteProg = chWriteProg->isChecked();
    settings.WriteData = chWriteData->isChecked();
    settings.WriteFuse = chWriteFuse->isChecked();
    settings.Verify = chVerify->isChecked();
    settings.Protect = chProtect->isChecked();
    settings.ProtectLevel = cbProtect->currentIndex();
    settings.FastTransfers = chFastTransfers->isChecked();
    settings.ChipClockKHz = ChipClockKHzShown();
    return settings;
}

std::string TConfigForm::FuseText(int fuse) const
{
    const QLineEdit* edit = FuseEdit(fuse);
    return edit ? edit->text().toStdString() : std::string();
}

void TConfigForm::ClearFuseBoxes()
{
    for (QLineEdit* edit : {edLFuse, edHFuse, edEFuse})
        edit->clear();
    for (const NamedFuseRow& row : NamedRows)
        row.Edit->clear();
    ShowFusesOfDevice();
}

TConfigForm::TOptionSnapshot TConfigForm::ReadOptionControls() const
{
    TOptionSnapshot options;
    options.Signature = chSignature->isChecked();
    options.ChipErase = chChipErase->isChecked();
    options.WriteProg = chWriteProg->isChecked();
    options.WriteData = chWriteData->isChecked();
    options.Verify = chVerify->isChecked();
    options.Protect = chProtect->isChecked();
    options.SigCheckOnRead = chSigRead->isChecked();
    options.SigCheckOnVerify = chSigVerify->isChecked();
    options.ProtectLevel = cbProtect->currentIndex();
    options.FastTransfers = chFastTransfers->isChecked();
    options.ChipClockKHz = ChipClockKHzShown();
    return options;
}

void TConfigForm::SetOptionControls(const TOptionSnapshot& options)
{
    chSignature->setChecked(options.Signature);
    chChipErase->setChecked(options.ChipErase);
    chWriteProg->setChecked(options.WriteProg);
    chWriteData->setChecked(options.WriteData);
    chVerify->setChecked(options.Verify);
    chProtect->setChecked(options.Protect);
    chSigRead->setChecked(options.SigCheckOnRead);
    chSigVerify->setChecked(options.SigCheckOnVerify);
    cbProtect->setCurrentIndex(options.ProtectLevel);
    chFastTransfers->setChecked(options.FastTransfers);
    edChipClock->setValue(options.ChipClockKHz / 1000.0);
}

int TConfigForm::ChipClockKHzShown() const
{
    return static_cast<int>(std::lround(edChipClock->value() * 1000.0));
}

QLineEdit* TConfigForm::FuseEdit(int fuse) const
{
    if (!NamedRows.empty())
        return fuse >= 0 && fuse < static_cast<int>(NamedRows.size()) ? NamedRows[static_cast<std::size_t>(fuse)].Edit
                                                                        : nullptr;
    switch (fuse) {
    case 0: return edLFuse;
    case 1: return edHFuse;
    case 2: return edEFuse;
    default: return nullptr;
    }
}
