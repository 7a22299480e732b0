#include "config/FuseBitsForm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "commands/FuseGuardText.h"
#include "commands/FuseText.h"
#include "commands/ProgrammerHost.h"
#include "device/FuseGuard.h"
#include "platform/TextPlaceholder.h"

namespace {

std::string FuseTitle(ProgrammerHost& host, int fuse)
{
    switch (fuse) {
    case 0: return host.Translate("Low fuse bits");
    case 1: return host.Translate("High fuse bits");
    default: return host.Translate("Extended fuse bits");
    }
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

QString HexByte(std::uint8_t value) { return QString::asprintf("%02X", static_cast<unsigned>(value)); }

// A box without a number is no value: ticking nothing would look like FF.
constexpr const char* NoNumberNote =
    "The box holds no hexadecimal number, so no bit is shown; a bit ticked here starts from FF (no bit "
    "programmed).";
constexpr int BoxNoteWidth = 320;
// Room a window manager takes from a title bar for its buttons and the window's icon.
constexpr int TitleBarButtonsWidth = 140;

// A value set here is the user's edit of the box, as if typed there: the fuse panel then counts
// it as typed, so that Program writes it (setText would pass for a Read's value), and the box's
// undo takes it back.
void EditBox(QLineEdit& box, std::uint8_t value)
{
    box.selectAll();
    box.insert(HexByte(value));
}

}  // namespace

TFuseBitsForm::TFuseBitsForm(int fuse, QLineEdit& box, const FuseLayout& layout, ProgrammerHost& host,
                             QWidget* parent)
    : TFuseBitsForm(fuse, box, layout, host, parent, FuseGuardRulesOf(&layout), {})
{
}

TFuseBitsForm::TFuseBitsForm(int fuse, QLineEdit& box, const FuseLayout& layout, ProgrammerHost& host,
                             QWidget* parent, std::vector<FuseGuardRule> rules, const std::string& name)
    : QDialog(parent), Box(box), Host(host), Fuse(fuse), Layout(layout), Rules(std::move(rules)),
      Bits(*layout.Fuse(fuse))
{
    setObjectName(QStringLiteral("FuseBitsForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    if (parent)
        setFont(parent->font());
    const std::string title =
        name.empty() ? FuseTitle(host, fuse) : WithPlaceholder(host.Translate("%1 bits"), name);
    setWindowTitle(Text(title + " - " + layout.Chip));

    auto* rows = new QVBoxLayout(this);
    rows->setSizeConstraint(QLayout::SetFixedSize);
    NoteLbl = new QLabel(Text(host.Translate("A ticked bit is programmed (0).")), this);
    rows->addWidget(NoteLbl);
    for (int bit = 7; bit >= 0; --bit) {
        const auto& named = Bits.Bits[static_cast<std::size_t>(bit)];
        auto* check = new QCheckBox(QString::number(bit) + "  " + (named ? Text(named->Name) : QStringLiteral("-")), this);
        check->setObjectName(QStringLiteral("Bit%1").arg(bit));
        if (named)
            check->setToolTip(Text(named->Description.empty() ? named->Name : named->Description));
        // A bit the data sheet leaves unnamed is reserved: shown, never changed from here.
        check->setEnabled(named.has_value());
        BitBoxes[static_cast<std::size_t>(bit)] = check;
        rows->addWidget(check);
        connect(check, &QCheckBox::toggled, this, [this, bit](bool ticked) { BitToggled(bit, ticked); });
    }

    BoxNoteLbl = new QLabel(this);
    BoxNoteLbl->setObjectName(QStringLiteral("BoxNoteLbl"));
    BoxNoteLbl->setWordWrap(true);
    BoxNoteLbl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Wide enough that a reason reads as a few lines, not as a column of words, and that the
    // title bar shows the whole title.
    const int titleWidth = fontMetrics().horizontalAdvance(windowTitle()) + TitleBarButtonsWidth;
    const int noteWidth = std::max(BoxNoteWidth, titleWidth);
    BoxNoteLbl->setMinimumWidth(noteWidth);
    // Hidden, it keeps its room.
    QSizePolicy policy = BoxNoteLbl->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    BoxNoteLbl->setSizePolicy(policy);
    rows->addWidget(BoxNoteLbl);
    ReserveNoteRoom(noteWidth);

    auto* buttons = new QHBoxLayout;
    DefaultBtn = new QPushButton(Text(host.Translate("Default")), this);
    DefaultBtn->setToolTip(Text(host.Translate("Puts the chip's factory value in the box")));
    DefaultBtn->setEnabled(Bits.FactoryValue.has_value());
    CloseBtn = new QPushButton(Text(host.Translate("Close")), this);
    for (QPushButton* button : {DefaultBtn, CloseBtn})
        button->setAutoDefault(false);
    buttons->addWidget(DefaultBtn);
    buttons->addStretch();
    buttons->addWidget(CloseBtn);
    rows->addLayout(buttons);
    connect(DefaultBtn, &QPushButton::clicked, this, [this] { DefaultBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::close);

    connect(&Box, &QLineEdit::textChanged, this, [this] { ShowBoxValue(); });
    ShowBoxValue();
}

// The window keeps one size whatever the note says: it never grows under the pointer as a tick
// changes the note, so the room of the longest note is kept from the start: a box without a
// number, or every bit programmed, which makes the guard keep the most bits.
void TFuseBitsForm::ReserveNoteRoom(int width)
{
    int height = 0;
    for (const std::optional<std::uint8_t>& value : {std::optional<std::uint8_t>{}, std::optional<std::uint8_t>{0x00}}) {
        ShowBoxNote(value);
        height = std::max(height, BoxNoteLbl->heightForWidth(width));
    }
    BoxNoteLbl->setMinimumHeight(height);
}

void TFuseBitsForm::ShowBoxValue()
{
    const std::optional<std::uint8_t> value = ParseFuseText(Box.text().toStdString());
    for (int bit = 0; bit < 8; ++bit) {
        QCheckBox* check = BitBoxes[static_cast<std::size_t>(bit)];
        const QSignalBlocker blocker(check);
        check->setChecked(value && ((*value >> bit) & 1) == 0);
    }
    ShowBoxNote(value);
}

void TFuseBitsForm::ShowBoxNote(const std::optional<std::uint8_t>& value)
{
    std::string note;
    if (!value) {
        note = Host.Translate(NoNumberNote);
    } else if (const std::vector<std::string> kept = FuseGuardNotes(Host, Rules, *value, Fuse); !kept.empty()) {
        note = WithPlaceholder(Host.Translate("Written to the chip as %1:"),
                               HexByte(GuardedFuseValue(Rules, *value, Fuse)).toStdString());
        for (const std::string& line : kept)
            note += "\n" + line;
    }
    BoxNoteLbl->setText(Text(note));
    BoxNoteLbl->setVisible(!note.empty());
}

void TFuseBitsForm::BitToggled(int bit, bool ticked)
{
    const std::uint8_t value = ParseFuseText(Box.text().toStdString()).value_or(0xFF);
    EditBox(Box, WithFuseBit(value, bit, ticked));
}

void TFuseBitsForm::DefaultBtnClick()
{
    if (Bits.FactoryValue)
        EditBox(Box, *Bits.FactoryValue);
}
