#include "lang/qt/QtFormComponents.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QToolButton>
#include <QVariant>
#include <cmath>

namespace {

constexpr const char* CharsetProperty = "charset";
constexpr const char* PanelCaptionProperty = "caption";
constexpr int DefaultLogicalDpi = 96;

QString ToQt(const std::string& text) {
    return QString::fromStdString(text);
}

std::string FromQt(const QString& text) {
    return text.toStdString();
}

// The character set a widget's font was last given: its own "charset" property, else the
// nearest ancestor's (a control without a font of its own shows its form's font), else the
// forms' design character set.
int CharsetOf(const QWidget* widget) {
    for (const QObject* object = widget; object; object = object->parent()) {
        const QVariant charset = object->property(CharsetProperty);
        if (charset.isValid()) return charset.toInt() & 0xFF;
    }
    return CharsetShiftJis;
}

FontSpec FontOf(const QWidget* widget, int charset) {
    const QFont font = widget->font();
    FontSpec spec;
    spec.Name = FromQt(font.family());
    spec.Size = font.pointSize();
    if (spec.Size <= 0 && font.pixelSize() > 0) {
        // A font given in pixels is reported in points at the screen's resolution, as a
        // description needs points.
        const int dpi = widget->logicalDpiY() > 0 ? widget->logicalDpiY() : DefaultLogicalDpi;
        spec.Size = static_cast<int>(std::lround(font.pixelSize() * 72.0 / dpi));
    }
    spec.Charset = charset;
    return spec;
}

// Qt fonts carry no character set, so it is kept beside the font: a description read and
// written again must come out unchanged.
void SetFontOf(QWidget* widget, const FontSpec& spec) {
    QFont font = widget->font();
    if (!spec.Name.empty()) font.setFamily(ToQt(spec.Name));
    if (spec.Size > 0) font.setPointSize(spec.Size);  // Qt has no use for a size of 0 or less
    widget->setFont(font);
    widget->setProperty(CharsetProperty, spec.Charset & 0xFF);
}

// A component backed by a widget: hint is the tool tip, font is the widget's font.
class WidgetComponent : public FormComponent {
public:
    WidgetComponent(ComponentKind kind, QWidget* widget) : ComponentKindValue(kind), Widget(widget) {}
    ComponentKind Kind() const override { return ComponentKindValue; }
    std::string Name() const override { return FromQt(Widget->objectName()); }
    std::string Hint() const override { return FromQt(Widget->toolTip()); }
    void SetHint(const std::string& hint) override { Widget->setToolTip(ToQt(hint)); }
    bool ParentFont() const override { return !Widget->testAttribute(Qt::WA_SetFont); }
    FontSpec Font() const override { return FontOf(Widget, CharsetOf(Widget)); }
    void SetFont(const FontSpec& spec) override { SetFontOf(Widget, spec); }

protected:
    ComponentKind ComponentKindValue;
    QWidget* Widget;
};

class LabelComponent final : public WidgetComponent {
public:
    explicit LabelComponent(QLabel* label) : WidgetComponent(ComponentKind::Label, label), Label(label) {}
    std::string Caption() const override { return FromQt(Label->text()); }
    void SetCaption(const std::string& text) override { Label->setText(ToQt(text)); }

private:
    QLabel* Label;
};

// A plain widget standing for a panel keeps its caption in a property (empty when unset).
class PanelComponent final : public WidgetComponent {
public:
    explicit PanelComponent(QWidget* panel) : WidgetComponent(ComponentKind::Panel, panel) {}
    std::string Caption() const override { return FromQt(Widget->property(PanelCaptionProperty).toString()); }
    void SetCaption(const std::string& text) override { Widget->setProperty(PanelCaptionProperty, ToQt(text)); }
};

// Push buttons, check boxes, radio buttons. A tool button that shows an action takes its
// text from the action, so the action is what gets translated (its status tip is its hint,
// since an action's tool tip merely repeats its text).
class ButtonComponent final : public WidgetComponent {
public:
    ButtonComponent(ComponentKind kind, QAbstractButton* button) : WidgetComponent(kind, button), Button(button) {}
    std::string Caption() const override {
        if (QAction* action = ShownAction()) return FromQt(action->text());
        return FromQt(Button->text());
    }
    void SetCaption(const std::string& text) override {
        if (QAction* action = ShownAction())
            action->setText(ToQt(text));
        else
            Button->setText(ToQt(text));
    }
    std::string Hint() const override {
        if (QAction* action = ShownAction()) return FromQt(action->statusTip());
        return WidgetComponent::Hint();
    }
    void SetHint(const std::string& hint) override {
        if (QAction* action = ShownAction())
            action->setStatusTip(ToQt(hint));
        else
            WidgetComponent::SetHint(hint);
    }

private:
    QAction* ShownAction() const {
        auto* toolButton = qobject_cast<QToolButton*>(Button);
        return toolButton ? toolButton->defaultAction() : nullptr;
    }
    QAbstractButton* Button;
};

// Items only: the edit text of an editable combo box is its own and is never translated, and
// the current index stays where it was.
class ComboBoxComponent final : public WidgetComponent {
public:
    explicit ComboBoxComponent(QComboBox* combo) : WidgetComponent(ComponentKind::ComboBox, combo), Combo(combo) {}
    int ItemCount() const override { return Combo->count(); }
    std::string Item(int index) const override { return FromQt(Combo->itemText(index)); }
    void SetItem(int index, const std::string& text) override {
        const int current = Combo->currentIndex();
        const QString editText = Combo->isEditable() ? Combo->currentText() : QString();
        Combo->setItemText(index, ToQt(text));
        if (Combo->currentIndex() != current) Combo->setCurrentIndex(current);
        if (Combo->isEditable() && Combo->currentText() != editText) Combo->setEditText(editText);
    }

private:
    QComboBox* Combo;
};

class ListBoxComponent final : public WidgetComponent {
public:
    explicit ListBoxComponent(QListWidget* list) : WidgetComponent(ComponentKind::ListBox, list), List(list) {}
    int ItemCount() const override { return List->count(); }
    std::string Item(int index) const override { return FromQt(List->item(index)->text()); }
    void SetItem(int index, const std::string& text) override { List->item(index)->setText(ToQt(text)); }

private:
    QListWidget* List;
};

// A group box used as a caption for the controls inside it.
class GroupBoxComponent : public WidgetComponent {
public:
    GroupBoxComponent(ComponentKind kind, QGroupBox* box) : WidgetComponent(kind, box), Box(box) {}
    std::string Caption() const override { return FromQt(Box->title()); }
    void SetCaption(const std::string& text) override { Box->setTitle(ToQt(text)); }

protected:
    QGroupBox* Box;
};

// A group box of radio buttons: its items are the buttons' texts in creation order; changing
// a text leaves the checked button as it is.
class RadioGroupComponent final : public GroupBoxComponent {
public:
    explicit RadioGroupComponent(QGroupBox* box) : GroupBoxComponent(ComponentKind::RadioGroup, box) {}
    int ItemCount() const override { return static_cast<int>(Buttons().size()); }
    std::string Item(int index) const override { return FromQt(Buttons().at(index)->text()); }
    void SetItem(int index, const std::string& text) override { Buttons().at(index)->setText(ToQt(text)); }

private:
    QList<QRadioButton*> Buttons() const { return Box->findChildren<QRadioButton*>(); }
};

// A menu (its title) or a menu action (its text). A separator reads as "-" and takes no text.
// The hint is the status tip, which is what a menu shows for its items.
class MenuItemComponent final : public FormComponent {
public:
    MenuItemComponent(QMenu* menu, QAction* action) : Menu(menu), Action(action) {}
    ComponentKind Kind() const override { return ComponentKind::MenuItem; }
    std::string Name() const override { return FromQt(Menu ? Menu->objectName() : Action->objectName()); }
    std::string Caption() const override {
        if (Menu) return FromQt(Menu->title());
        return Action->isSeparator() ? std::string("-") : FromQt(Action->text());
    }
    void SetCaption(const std::string& text) override {
        if (Menu)
            Menu->setTitle(ToQt(text));
        else if (!Action->isSeparator())
            Action->setText(ToQt(text));
    }
    std::string Hint() const override { return FromQt(TipAction()->statusTip()); }
    void SetHint(const std::string& hint) override { TipAction()->setStatusTip(ToQt(hint)); }

private:
    QAction* TipAction() const { return Menu ? Menu->menuAction() : Action; }
    QMenu* Menu;
    QAction* Action;
};

// An action standing for a button (a tool-bar command listed by its action).
class ActionButtonComponent final : public FormComponent {
public:
    explicit ActionButtonComponent(QAction* action) : Action(action) {}
    ComponentKind Kind() const override { return ComponentKind::Button; }
    std::string Name() const override { return FromQt(Action->objectName()); }
    std::string Caption() const override { return FromQt(Action->text()); }
    void SetCaption(const std::string& text) override { Action->setText(ToQt(text)); }
    std::string Hint() const override { return FromQt(Action->statusTip()); }
    void SetHint(const std::string& hint) override { Action->setStatusTip(ToQt(hint)); }

private:
    QAction* Action;
};

// A tool-bar separator has nothing to show its caption on; the caption is kept here and
// starts as the separator's name, as a separator tool button's caption does.
class ToolSeparatorComponent final : public FormComponent {
public:
    explicit ToolSeparatorComponent(std::string name) : SeparatorName(std::move(name)), CaptionText(SeparatorName) {}
    ComponentKind Kind() const override { return ComponentKind::ToolButton; }
    std::string Name() const override { return SeparatorName; }
    std::string Caption() const override { return CaptionText; }
    void SetCaption(const std::string& text) override { CaptionText = text; }

private:
    std::string SeparatorName;
    std::string CaptionText;
};

class StatusBarComponent final : public FormComponent {
public:
    StatusBarComponent(std::string name, PanelStatusBar* bar) : BarName(std::move(name)), Bar(bar) {}
    ComponentKind Kind() const override { return ComponentKind::StatusBar; }
    std::string Name() const override { return BarName; }
    std::string SimpleText() const override { return FromQt(Bar->SimpleText()); }
    void SetSimpleText(const std::string& text) override { Bar->SetSimpleText(ToQt(text)); }
    int PanelCount() const override { return Bar->PanelCount(); }
    std::string PanelText(int index) const override { return FromQt(Bar->PanelText(index)); }
    void SetPanelText(int index, const std::string& text) override { Bar->SetPanelText(index, ToQt(text)); }
    std::string Hint() const override { return FromQt(Bar->Widget()->toolTip()); }
    void SetHint(const std::string& hint) override { Bar->Widget()->setToolTip(ToQt(hint)); }
    bool ParentFont() const override { return !Bar->Widget()->testAttribute(Qt::WA_SetFont); }
    FontSpec Font() const override { return FontOf(Bar->Widget(), CharsetOf(Bar->Widget())); }
    void SetFont(const FontSpec& spec) override { SetFontOf(Bar->Widget(), spec); }

private:
    std::string BarName;
    PanelStatusBar* Bar;
};

class FileDialogComponent final : public FormComponent {
public:
    explicit FileDialogComponent(FileDialogSetting* setting) : Setting(setting) {}
    ComponentKind Kind() const override { return ComponentKind::FileDialog; }
    std::string Name() const override { return Setting->Name; }
    std::string Filter() const override { return Setting->Filter; }
    void SetFilter(const std::string& filter) override { Setting->Filter = filter; }

private:
    FileDialogSetting* Setting;
};

class OtherComponent final : public FormComponent {
public:
    explicit OtherComponent(QObject* object) : Object(object) {}
    ComponentKind Kind() const override { return ComponentKind::Other; }
    std::string Name() const override { return FromQt(Object->objectName()); }

private:
    QObject* Object;
};

// Builds the stand-in for a Qt object listed as kind; an object that is not what its kind
// needs is listed as Other, so that nothing is ever written to the wrong kind of widget.
std::unique_ptr<FormComponent> MakeComponent(ComponentKind kind, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    switch (kind) {
    case ComponentKind::Label:
        if (auto* label = qobject_cast<QLabel*>(object)) return std::make_unique<LabelComponent>(label);
        break;
    case ComponentKind::Panel:
        if (widget) return std::make_unique<PanelComponent>(widget);
        break;
    case ComponentKind::MenuItem:
        if (auto* menu = qobject_cast<QMenu*>(object)) return std::make_unique<MenuItemComponent>(menu, nullptr);
        if (auto* action = qobject_cast<QAction*>(object)) return std::make_unique<MenuItemComponent>(nullptr, action);
        break;
    case ComponentKind::Button:
    case ComponentKind::RadioButton:
    case ComponentKind::CheckBox:
        if (auto* button = qobject_cast<QAbstractButton*>(object)) return std::make_unique<ButtonComponent>(kind, button);
        if (auto* action = qobject_cast<QAction*>(object); action && kind == ComponentKind::Button)
            return std::make_unique<ActionButtonComponent>(action);
        break;
    case ComponentKind::ComboBox:
        if (auto* combo = qobject_cast<QComboBox*>(object)) return std::make_unique<ComboBoxComponent>(combo);
        break;
    case ComponentKind::ListBox:
        if (auto* list = qobject_cast<QListWidget*>(object)) return std::make_unique<ListBoxComponent>(list);
        break;
    case ComponentKind::GroupBox:
        if (auto* box = qobject_cast<QGroupBox*>(object)) return std::make_unique<GroupBoxComponent>(kind, box);
        break;
    case ComponentKind::RadioGroup:
        if (auto* box = qobject_cast<QGroupBox*>(object)) return std::make_unique<RadioGroupComponent>(box);
        break;
    case ComponentKind::ToolButton:
        return std::make_unique<ToolSeparatorComponent>(FromQt(object->objectName()));
    case ComponentKind::StatusBar:
    case ComponentKind::FileDialog:
    case ComponentKind::Other:
        break;
    }
    return std::make_unique<OtherComponent>(object);
}

}  // namespace

QtFormComponents::QtFormComponents(QWidget* form) : Form(form) {}

QtFormComponents::~QtFormComponents() = default;

void QtFormComponents::AddWidget(ComponentKind kind, QObject* object) {
    Owned.push_back(MakeComponent(kind, object));
}

void QtFormComponents::AddToolSeparator(const std::string& name) {
    Owned.push_back(std::make_unique<ToolSeparatorComponent>(name));
}

void QtFormComponents::AddStatusBar(const std::string& name, PanelStatusBar* bar) {
    Owned.push_back(std::make_unique<StatusBarComponent>(name, bar));
}

void QtFormComponents::AddFileDialog(FileDialogSetting* setting) {
    Owned.push_back(std::make_unique<FileDialogComponent>(setting));
}

std::string QtFormComponents::Name() const {
    return FromQt(Form->objectName());
}

std::string QtFormComponents::Caption() const {
    return FromQt(Form->windowTitle());
}

void QtFormComponents::SetCaption(const std::string& caption) {
    Form->setWindowTitle(ToQt(caption));
}

FontSpec QtFormComponents::Font() const {
    const QVariant charset = Form->property(CharsetProperty);
    return FontOf(Form, charset.isValid() ? charset.toInt() & 0xFF : CharsetShiftJis);
}

void QtFormComponents::SetFont(const FontSpec& spec) {
    SetFontOf(Form, spec);
}

std::vector<FormComponent*> QtFormComponents::Components() {
    std::vector<FormComponent*> components;
    components.reserve(Owned.size());
    for (const auto& component : Owned) components.push_back(component.get());
    return components;
}
