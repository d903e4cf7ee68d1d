#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QProgressBar;
class QSlider;

namespace tagwell {

class PropertyBag;
class XOPCGroup;

// The example's form: a label, a progress bar, a slider and a check box,
// and a binding control (XOPCGroup1) that fills them with live values of
// the simulation server. The form has no code for the values: the binding
// control's saved settings (binding_demo.ini) name, for each item, the
// widget and the property it goes into.
//
//   lblLevel    text       SimulatePLC.PHASED.Ramp1   0 .. 100
//   prgLevel    value      SimulatePLC.PHASED.Ramp1   0 .. 100
//   sldSine     value      SimulatePLC.SINE.Double    -1000 .. 1000, scaled by 0.1
//   chkInput    checked    SimulatePLC.BOOL.In1       toggles every 2 s
//
// A status line below them shows what the binding control reports.
class BindingDemoForm : public QWidget {
    Q_OBJECT
public:
    explicit BindingDemoForm(QWidget* parent = nullptr);

    // Gives the binding control its saved settings, as a form does when it
    // loads; with AutoConnect (the default) it then connects by itself once
    // the event loop runs.
    void Load(PropertyBag& settings);

    XOPCGroup* Binding() const { return m_binding; }
    QLabel* Level() const { return m_lblLevel; }
    QProgressBar* LevelBar() const { return m_prgLevel; }
    QSlider* Sine() const { return m_sldSine; }
    QCheckBox* Input() const { return m_chkInput; }
    QLabel* Status() const { return m_lblStatus; }

private:
    void Report(const QString& text);

    XOPCGroup* m_binding = nullptr;
    QLabel* m_lblLevel = nullptr;
    QProgressBar* m_prgLevel = nullptr;
    QSlider* m_sldSine = nullptr;
    QCheckBox* m_chkInput = nullptr;
    QLabel* m_lblStatus = nullptr;
    int m_connectedItems = 0;
};

}  // namespace tagwell
