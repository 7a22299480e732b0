#pragma once
// What the text and font application needs of a form: its name, caption and font, and the
// components it owns in the order of the form's definition (children right after their
// parent), each with its kind and the properties of that kind. The windows provide a Qt
// adapter; tests provide plain lists.
#include <string>
#include <vector>

// A font as a font description sees it: face name, size in points, character set 0..255.
struct FontSpec {
    std::string Name;
    int Size = 0;
    int Charset = 0;
    bool operator==(const FontSpec&) const = default;
};

// The kinds of component whose texts are translated, in the order they are tried, plus Other.
enum class ComponentKind {
    Label,        // TLabel
    Panel,        // TPanel
    MenuItem,     // TMenuItem (a separator's caption is "-")
    Button,       // TButton and TBitBtn
    ToolButton,   // TToolButton
    ComboBox,     // TComboBox
    ListBox,      // TListBox
    StatusBar,    // TStatusBar
    GroupBox,     // TGroupBox
    RadioGroup,   // TRadioGroup
    RadioButton,  // TRadioButton
    CheckBox,     // TCheckBox
    FileDialog,   // TOpenDialog and TSaveDialog
    Other,        // left unchanged
};

class FormComponent {
public:
    virtual ~FormComponent() = default;
    virtual ComponentKind Kind() const = 0;
    virtual std::string Name() const = 0;

    virtual std::string Caption() const { return {}; }
    virtual void SetCaption(const std::string&) {}
    virtual std::string Hint() const { return {}; }
    virtual void SetHint(const std::string&) {}

    // Items of a combo box, list box or radio group; the selection is kept by the adapter.
    virtual int ItemCount() const { return 0; }
    virtual std::string Item(int) const { return {}; }
    virtual void SetItem(int, const std::string&) {}

    // Status bar.
    virtual std::string SimpleText() const { return {}; }
    virtual void SetSimpleText(const std::string&) {}
    virtual int PanelCount() const { return 0; }
    virtual std::string PanelText(int) const { return {}; }
    virtual void SetPanelText(int, const std::string&) {}

    // File dialogs: the filter in "description|pattern|..." notation.
    virtual std::string Filter() const { return {}; }
    virtual void SetFilter(const std::string&) {}

    // True when the component takes its parent's font (no font of its own).
    virtual bool ParentFont() const { return true; }
    virtual FontSpec Font() const { return {}; }
    virtual void SetFont(const FontSpec&) {}
};

class FormComponents {
public:
    virtual ~FormComponents() = default;
    virtual std::string Name() const = 0;
    virtual std::string Caption() const = 0;
    virtual void SetCaption(const std::string&) = 0;
    virtual FontSpec Font() const = 0;
    virtual void SetFont(const FontSpec&) = 0;
    // The owned components in definition order; the pointers stay valid for the form's life.
    virtual std::vector<FormComponent*> Components() = 0;
};
