#pragma once
// The Qt stand-ins of a form's components, listed for CMultiLang::ApplyToForm. A form builds
// one QtFormComponents with its components in the order of its definition (children right
// after their parent) and passes it to ApplyToForm as the first step of FormCreate.
//
// Kinds map onto Qt as follows: Label -> QLabel; Panel -> the QWidget standing for a panel
// (its caption kept in the property "caption"); MenuItem -> QMenu or QAction (a separator's
// caption is "-"); Button -> QAbstractButton (push buttons and the tool bar's command
// buttons); ToolButton -> a tool-bar separator (its caption is kept in the adapter and starts
// as its name); ComboBox -> QComboBox (items only, selection kept); ListBox -> QListWidget;
// StatusBar -> a PanelStatusBar; GroupBox -> QGroupBox; RadioGroup -> QGroupBox of radio
// buttons; RadioButton -> QRadioButton; CheckBox -> QCheckBox; FileDialog -> a
// FileDialogSetting. Anything else is listed as Other and left alone.
//
// Fonts: a widget has its own font (ParentFont false) when its font was set explicitly
// (Qt::WA_SetFont). Qt fonts carry no character set, so the adapter keeps it in the widget's
// dynamic property "charset" (int); a form without one reports CharsetShiftJis.
#include <QObject>
#include <QString>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "lang/FormComponents.h"

class QStatusBar;

inline constexpr int CharsetShiftJis = 128;

// A file dialog's settings as the form keeps them: the filter in "description|pattern" pairs,
// the default extension and the folder the dialog opens in ("" for the dialog's own choice).
// The dialog is built from them when it is shown.
struct FileDialogSetting {
    std::string Name;
    std::string Filter;
    std::string DefaultExt;
    std::string InitialDir = {};
};

// A status bar with a simple text and fixed panels, as the main window's status bar is.
class PanelStatusBar {
public:
    virtual ~PanelStatusBar() = default;
    virtual QString SimpleText() const = 0;
    virtual void SetSimpleText(const QString&) = 0;
    virtual int PanelCount() const = 0;
    virtual QString PanelText(int index) const = 0;
    virtual void SetPanelText(int index, const QString&) = 0;
    virtual QWidget* Widget() = 0;
};

class QtFormComponents final : public FormComponents {
public:
    // form: the window whose caption (windowTitle), font and objectName are the form's.
    explicit QtFormComponents(QWidget* form);
    ~QtFormComponents() override;

    // Appending components, in definition order. name is the component's Name.
    void AddWidget(ComponentKind kind, QObject* object);   // Label, Panel, Button, ComboBox,
                                                           // ListBox, GroupBox, RadioGroup,
                                                           // RadioButton, CheckBox, MenuItem,
                                                           // Other; Name is objectName()
    void AddToolSeparator(const std::string& name);        // ToolButton
    void AddStatusBar(const std::string& name, PanelStatusBar* bar);
    void AddFileDialog(FileDialogSetting* setting);        // FileDialog

    std::string Name() const override;
    std::string Caption() const override;
    void SetCaption(const std::string&) override;
    FontSpec Font() const override;
    void SetFont(const FontSpec&) override;
    std::vector<FormComponent*> Components() override;

private:
    QWidget* Form;
    std::vector<std::unique_ptr<FormComponent>> Owned;
};
