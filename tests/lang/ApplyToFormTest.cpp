// Texts and fonts on a form, over a plain list of components.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LangTestDirectory.h"
#include "lang/CMultiLang.h"

namespace {

constexpr std::uint16_t EnglishUs = 0x0409;

// A component with every property of every kind; reads are logged so that the order of the
// steps can be checked.
struct FakeComponent final : FormComponent {
    ComponentKind KindValue = ComponentKind::Other;
    std::string NameValue;
    std::string CaptionValue;
    std::string HintValue;
    std::vector<std::string> Items;
    std::string SimpleTextValue;
    std::vector<std::string> Panels;
    std::string FilterValue;
    bool ParentFontValue = true;
    FontSpec FontValue;
    int FontWrites = 0;
    mutable std::vector<std::string> Reads;

    ComponentKind Kind() const override { return KindValue; }
    std::string Name() const override { return NameValue; }
    std::string Caption() const override { Reads.push_back("Caption"); return CaptionValue; }
    void SetCaption(const std::string& text) override { CaptionValue = text; }
    std::string Hint() const override { Reads.push_back("Hint"); return HintValue; }
    void SetHint(const std::string& text) override { HintValue = text; }
    int ItemCount() const override { return static_cast<int>(Items.size()); }
    std::string Item(int i) const override { Reads.push_back("Item" + std::to_string(i)); return Items.at(i); }
    void SetItem(int i, const std::string& text) override { Items.at(i) = text; }
    std::string SimpleText() const override { Reads.push_back("SimpleText"); return SimpleTextValue; }
    void SetSimpleText(const std::string& text) override { SimpleTextValue = text; }
    int PanelCount() const override { return static_cast<int>(Panels.size()); }
    std::string PanelText(int i) const override { Reads.push_back("Panel" + std::to_string(i)); return Panels.at(i); }
    void SetPanelText(int i, const std::string& text) override { Panels.at(i) = text; }
    std::string Filter() const override { Reads.push_back("Filter"); return FilterValue; }
    void SetFilter(const std::string& text) override { FilterValue = text; }
    bool ParentFont() const override { return ParentFontValue; }
    FontSpec Font() const override { Reads.push_back("Font"); return FontValue; }
    void SetFont(const FontSpec& font) override { FontValue = font; ++FontWrites; }
};

struct FakeForm final : FormComponents {
    std::string NameValue = "TestForm";
    std::string CaptionValue = "Test Window";
    FontSpec FontValue{"IPAPGothic", 9, 128};
    int FontWrites = 0;
    std::vector<std::unique_ptr<FakeComponent>> List;

    std::string Name() const override { return NameValue; }
    std::string Caption() const override { return CaptionValue; }
    void SetCaption(const std::string& text) override { CaptionValue = text; }
    FontSpec Font() const override { return FontValue; }
    void SetFont(const FontSpec& font) override { FontValue = font; ++FontWrites; }
    std::vector<FormComponent*> Components() override {
        std::vector<FormComponent*> all;
        for (auto& c : List) all.push_back(c.get());
        return all;
    }

    FakeComponent& Add(ComponentKind kind, const std::string& name) {
        List.push_back(std::make_unique<FakeComponent>());
        List.back()->KindValue = kind;
        List.back()->NameValue = name;
        return *List.back();
    }
    FakeComponent& Get(const std::string& name) {
        for (auto& c : List)
            if (c->NameValue == name) return *c;
        throw std::out_of_range(name);
    }
};

// One component of every kind, some with a font of their own, with repeated and empty texts.
void BuildSampleForm(FakeForm& form) {
    using K = ComponentKind;
    auto& label = form.Add(K::Label, "Label1");
    label.CaptionValue = "Device";
    label.HintValue = "Pick a device";
    label.ParentFontValue = false;
    label.FontValue = {"Arial", 10, 0};
    form.Add(K::Panel, "Panel1");  // all texts empty: leaves no trace
    form.Add(K::MenuItem, "File1").CaptionValue = "&File";
    form.Get("File1").HintValue = "File commands";
    form.Add(K::MenuItem, "N1").CaptionValue = "-";
    form.Add(K::MenuItem, "N2").CaptionValue = "-";
    form.Add(K::Button, "ReadBtn").CaptionValue = "Read";
    auto& separator = form.Add(K::ToolButton, "ToolButton1");
    separator.CaptionValue = "ToolButton1";
    separator.ParentFontValue = false;  // a tool button never has a font step
    separator.FontValue = {"Never", 1, 1};
    auto& combo = form.Add(K::ComboBox, "cbProtect");
    combo.CaptionValue = "Edit text";  // not translated
    combo.HintValue = "Lock";
    combo.Items = {"NONE", "Program Disable"};
    combo.ParentFontValue = false;
    combo.FontValue = {"Mono", 9, 0};
    form.Add(K::ListBox, "ListBox1").Items = {"One", ""};
    auto& status = form.Add(K::StatusBar, "StatusBar");
    status.SimpleTextValue = "Ready";
    status.Panels = {"Panel text", ""};
    status.ParentFontValue = false;
    status.FontValue = {"Sans", 8, 1};
    form.Add(K::GroupBox, "GroupBox1").CaptionValue = "Program";
    auto& radios = form.Add(K::RadioGroup, "RadioGroup1");
    radios.CaptionValue = "Mode";
    radios.Items = {"Byte", "Page"};
    radios.ParentFontValue = false;
    radios.FontValue = {"Serif", 11, 0};
    form.Add(K::RadioButton, "RadioButton1").CaptionValue = "Byte";
    auto& check = form.Add(K::CheckBox, "chVerify");
    check.CaptionValue = "Verify";
    check.HintValue = "Pick a device";
    form.Add(K::Button, "VerifyBtn").CaptionValue = "Verify";
    form.Add(K::FileDialog, "OpenDlg").FilterValue = "Intel Hex File(*.hex)|*.hex";
    form.Add(K::FileDialog, "SaveCodeDlg").FilterValue = "Intel Hex File(*.hex)|*.hex";
    auto& memo = form.Add(K::Other, "Memo");
    memo.CaptionValue = "Not translated";
    memo.HintValue = "Not translated";
}

TEST(ApplyToForm, FirstRunRecordsEveryTextBySectionInOrderOfWriting) {
    LangTestDirectory dir;
    CMultiLang lang(dir.ExePath(), EnglishUs);
    FakeForm form;
    BuildSampleForm(form);
    lang.ApplyToForm(form);

    EXPECT_EQ(dir.Read("language.enu"),
              "[Form]\nTest Window=Test Window\n"
              "[Font]\nTestForm::TestForm=IPAPGothic,9,128\nLabel1::Default=Arial,10,0\n"
              "cbProtect::Default=Mono,9,0\nStatusBar::Default=Sans,8,1\nRadioGroup1::Default=Serif,11,0\n"
              "[Label]\nDevice=Device\n"
              "[Hint]\nPick a device=Pick a device\nFile commands=File commands\nLock=Lock\n"
              "[MenuItem]\n&File=&File\n-=-\n"
              "[Button]\nRead=Read\nToolButton1=ToolButton1\nVerify=Verify\n"
              "[ComboBox]\nNONE=NONE\nProgram Disable=Program Disable\n"
              "[ListBox]\nOne=One\n"
              "[StatusBar]\nReady=Ready\nPanel text=Panel text\n"
              "[GroupBox]\nProgram=Program\n"
              "[RadioGroup]\nMode=Mode\nByte=Byte\nPage=Page\n"
              "[RadioButton]\nByte=Byte\n"
              "[CheckBox]\nVerify=Verify\n"
              "[Filter]\nIntel Hex File(*.hex)|*.hex=Intel Hex File(*.hex)|*.hex\n");

    // Recording leaves every text and font as it was.
    FakeForm untouched;
    BuildSampleForm(untouched);
    EXPECT_EQ(form.CaptionValue, untouched.CaptionValue);
    EXPECT_EQ(form.FontWrites, 0);
    for (std::size_t i = 0; i < form.List.size(); ++i) {
        const FakeComponent& now = *form.List[i];
        const FakeComponent& before = *untouched.List[i];
        EXPECT_EQ(now.CaptionValue, before.CaptionValue) << now.NameValue;
        EXPECT_EQ(now.HintValue, before.HintValue) << now.NameValue;
        EXPECT_EQ(now.Items, before.Items) << now.NameValue;
        EXPECT_EQ(now.Panels, before.Panels) << now.NameValue;
        EXPECT_EQ(now.FilterValue, before.FilterValue) << now.NameValue;
        EXPECT_EQ(now.FontValue, before.FontValue) << now.NameValue;
        EXPECT_EQ(now.FontWrites, 0) << now.NameValue;
    }
}

struct StepRow {
    ComponentKind Kind;
    bool ParentFont;
    std::vector<std::string> Reads;
};

TEST(ApplyToForm, CarriesOutEachKindsStepsInOrder) {
    using K = ComponentKind;
    using V = std::vector<std::string>;
    const std::vector<StepRow> rows = {
        {K::Label, false, V{"Caption", "Hint", "Font"}},
        {K::Label, true, V{"Caption", "Hint"}},
        {K::Panel, false, V{"Caption", "Hint", "Font"}},
        {K::MenuItem, false, V{"Caption", "Hint"}},
        {K::Button, false, V{"Caption", "Hint", "Font"}},
        {K::ToolButton, false, V{"Caption", "Hint"}},
        {K::ComboBox, false, V{"Font", "Hint", "Item0", "Item1"}},
        {K::ComboBox, true, V{"Hint", "Item0", "Item1"}},
        {K::ListBox, false, V{"Font", "Hint", "Item0", "Item1"}},
        {K::StatusBar, false, V{"SimpleText", "Font", "Hint", "Panel0", "Panel1"}},
        {K::StatusBar, true, V{"SimpleText", "Hint", "Panel0", "Panel1"}},
        {K::GroupBox, false, V{"Caption", "Hint", "Font"}},
        {K::RadioGroup, false, V{"Font", "Caption", "Hint", "Item0", "Item1"}},
        {K::RadioButton, false, V{"Caption", "Hint", "Font"}},
        {K::CheckBox, false, V{"Caption", "Hint", "Font"}},
        {K::FileDialog, false, V{"Filter"}},
        {K::Other, false, V{}},
    };
    for (const StepRow& row : rows) {
        LangTestDirectory dir;
        CMultiLang lang(dir.ExePath(), EnglishUs);
        FakeForm form;
        FakeComponent& c = form.Add(row.Kind, "C1");
        c.ParentFontValue = row.ParentFont;
        c.Items = {"a", "b"};
        c.Panels = {"p", "q"};
        lang.ApplyToForm(form);
        EXPECT_EQ(c.Reads, row.Reads) << "kind " << static_cast<int>(row.Kind) << " parent font " << row.ParentFont;
    }
}

TEST(ApplyToForm, AppliesTranslationsAndFonts) {
    LangTestDirectory dir;
    const std::string file =
        "[Form]\nTest Window=Testfenster\n"
        "[Font]\nTestForm::TestForm=Noto Sans,10,0\nLabel1::Default=Arial,12,0\n"
        "cbProtect::Default=,14,\n"   // size only; charset not given reads as 0
        "RadioGroup1::Default=Serif\n"  // malformed: changes nothing
        "Panel1::Default=Ignored,30,30\n"  // Panel1 takes its parent's font
        "StatusBar::Default=Sans,8,1\n"    // as it is: no font change
        "[Label]\nDevice=Ger\xC3\xA4t\n"
        "[Hint]\nPick a device=W\xC3\xA4hle\nFile commands=Dateibefehle\nLock=Sperre\n"
        "[MenuItem]\n&File=&Datei\n-=-\n"
        "[Button]\nRead=Lesen\nToolButton1=ToolButton1\nVerify=Pr\xC3\xBC" "fen\n"
        "[ComboBox]\nNONE=KEINE\nProgram Disable=Sperren\n"
        "[ListBox]\nOne=Eins\n"
        "[StatusBar]\nReady=Bereit\nPanel text=Feld\n"
        "[GroupBox]\nProgram=Programm\n"
        "[RadioGroup]\nMode=Modus\nByte=Byte-weise\nPage=Seite\n"
        "[RadioButton]\nByte=Einzeln\n"
        "[CheckBox]\nVerify=Vergleichen\n"
        "[Filter]\nIntel Hex File(*.hex)|*.hex=Intel-Hex(*.hex)|*.hex\n";
    dir.Write("language.enu", file);
    CMultiLang lang(dir.ExePath(), EnglishUs);
    FakeForm form;
    BuildSampleForm(form);
    lang.ApplyToForm(form);

    EXPECT_EQ(dir.Read("language.enu"), file) << "every text was found, nothing may be written";
    EXPECT_EQ(form.CaptionValue, "Testfenster");
    EXPECT_EQ(form.FontValue, (FontSpec{"Noto Sans", 10, 0}));
    EXPECT_EQ(form.Get("Label1").CaptionValue, "Ger\xC3\xA4t");
    EXPECT_EQ(form.Get("Label1").HintValue, "W\xC3\xA4hle");
    EXPECT_EQ(form.Get("Label1").FontValue, (FontSpec{"Arial", 12, 0}));
    EXPECT_EQ(form.Get("Panel1").CaptionValue, "");
    EXPECT_EQ(form.Get("Panel1").FontWrites, 0);
    EXPECT_EQ(form.Get("File1").CaptionValue, "&Datei");
    EXPECT_EQ(form.Get("File1").HintValue, "Dateibefehle");
    EXPECT_EQ(form.Get("ReadBtn").CaptionValue, "Lesen");
    EXPECT_EQ(form.Get("ToolButton1").FontWrites, 0);
    EXPECT_EQ(form.Get("cbProtect").CaptionValue, "Edit text");
    EXPECT_EQ(form.Get("cbProtect").HintValue, "Sperre");
    EXPECT_EQ(form.Get("cbProtect").Items, (std::vector<std::string>{"KEINE", "Sperren"}));
    EXPECT_EQ(form.Get("cbProtect").FontValue, (FontSpec{"Mono", 14, 0}));
    EXPECT_EQ(form.Get("ListBox1").Items, (std::vector<std::string>{"Eins", ""}));
    EXPECT_EQ(form.Get("StatusBar").SimpleTextValue, "Bereit");
    EXPECT_EQ(form.Get("StatusBar").FontWrites, 0);
    EXPECT_EQ(form.Get("StatusBar").Panels, (std::vector<std::string>{"Feld", ""}));
    EXPECT_EQ(form.Get("GroupBox1").CaptionValue, "Programm");
    EXPECT_EQ(form.Get("RadioGroup1").CaptionValue, "Modus");
    EXPECT_EQ(form.Get("RadioGroup1").Items, (std::vector<std::string>{"Byte-weise", "Seite"}));
    EXPECT_EQ(form.Get("RadioGroup1").FontWrites, 0);
    EXPECT_EQ(form.Get("RadioButton1").CaptionValue, "Einzeln");
    EXPECT_EQ(form.Get("chVerify").CaptionValue, "Vergleichen");
    EXPECT_EQ(form.Get("VerifyBtn").CaptionValue, "Pr\xC3\xBC" "fen");
    EXPECT_EQ(form.Get("OpenDlg").FilterValue, "Intel-Hex(*.hex)|*.hex");
    EXPECT_EQ(form.Get("SaveCodeDlg").FilterValue, "Intel-Hex(*.hex)|*.hex");
    EXPECT_EQ(form.Get("Memo").CaptionValue, "Not translated");
    EXPECT_EQ(form.Get("Memo").HintValue, "Not translated");
}

TEST(ApplyToForm, SameControlNameInTwoFormsSharesOneFontEntry) {
    LangTestDirectory dir;
    CMultiLang lang(dir.ExePath(), EnglishUs);
    FakeForm first;
    auto& a = first.Add(ComponentKind::Label, "Label1");
    a.ParentFontValue = false;
    a.FontValue = {"Arial", 10, 0};
    FakeForm second;
    second.NameValue = "ConfigForm";
    second.CaptionValue = "Configuration";
    auto& b = second.Add(ComponentKind::Label, "Label1");
    b.ParentFontValue = false;
    b.FontValue = {"Courier", 8, 2};
    lang.ApplyToForm(first);
    lang.ApplyToForm(second);
    EXPECT_EQ(b.FontValue, (FontSpec{"Arial", 10, 0}));
    EXPECT_EQ(dir.Read("language.enu"),
              "[Form]\nTest Window=Test Window\nConfiguration=Configuration\n"
              "[Font]\nTestForm::TestForm=IPAPGothic,9,128\nLabel1::Default=Arial,10,0\n"
              "ConfigForm::ConfigForm=IPAPGothic,9,128\n");
}

struct FontRow {
    std::string Description;
    FontSpec Expected;
};

TEST(SetFontFromSpec, ReadsWhatItCan) {
    const FontSpec base{"Base", 9, 128};
    const std::vector<FontRow> rows = {
        {"Arial,12,0", {"Arial", 12, 0}},
        {"Arial", base},                       // no comma
        {"Arial,12", base},                    // one comma
        {"", base},
        {"Arial,big,1", {"Arial", 9, 1}},      // size not a number: kept
        {"Arial,12,x", {"Arial", 12, 0}},      // charset not a number: 0
        {"Arial,12,", {"Arial", 12, 0}},
        {",12,1", {"Base", 12, 1}},            // empty face: kept
        {" Arial ,12,1", {" Arial ", 12, 1}},  // the face is taken as it stands
        {"Arial, 14, 128 ", {"Arial", 14, 128}},
        {"Arial, 14 ,128", {"Arial", 9, 128}},  // blanks after the size do not read
        {"Arial,+12,-0", {"Arial", 12, 0}},
        {"Arial,0,1", {"Arial", 9, 1}},        // size 0 keeps the size
        {"Arial,-3,1", {"Arial", -3, 1}},
        {"Arial,12,384", {"Arial", 12, 128}},  // low eight bits
        {"Arial,12,-1", {"Arial", 12, 255}},
        {"Arial,12,1,2", {"Arial", 12, 0}},    // "1,2" is not a number
        {"Arial,99999999999,1", {"Arial", 9, 1}},
        {"Arial,1 2,1", {"Arial", 9, 1}},
        {"Arial,-,1", {"Arial", 9, 1}},
        {"\xE3\x83\xA1\xE3\x82\xA4\xE3\x83\xAA\xE3\x82\xAA,10,128", {"\xE3\x83\xA1\xE3\x82\xA4\xE3\x83\xAA\xE3\x82\xAA", 10, 128}},
    };
    for (const FontRow& row : rows) {
        FontSpec font = base;
        CMultiLang::SetFontFromSpec(font, row.Description);
        EXPECT_EQ(font, row.Expected) << '"' << row.Description << '"';
    }
}

}  // namespace
