/*
 * Builds the example form's label, progress bar, slider, check box and status line, and places an
 * XOPCGroup binding control on it. The binding control's Connected, OPCError and ServerShutdown
 * signals become text in the status line. Load passes the saved settings to the binding control;
 * nothing in this file sets the display widgets' values.
 */
#include "BindingDemoForm.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QVBoxLayout>

#include "controls/binding/XOPCGroup.h"

namespace tagwell {

namespace {

constexpr int LevelMaximum = 100;
constexpr int SineRange = 100;  // the sine's -1000 .. 1000 scaled by 0.1

template <class W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

BindingDemoForm::BindingDemoForm(QWidget* parent) : QWidget(parent)
{
    setObjectName("frmBindingDemo");
    setWindowTitle("Tagwell binding example");

    m_lblLevel = named(new QLabel(this), "lblLevel");
    m_lblLevel->setMinimumWidth(160);
    m_prgLevel = named(new QProgressBar(this), "prgLevel");
    m_prgLevel->setRange(0, LevelMaximum);
    m_sldSine = named(new QSlider(Qt::Horizontal, this), "sldSine");
    m_sldSine->setRange(-SineRange, SineRange);
    m_chkInput = named(new QCheckBox("Digital input 1", this), "chkInput");
    m_lblStatus = named(new QLabel(this), "lblStatus");
    // Long error text wraps instead of widening the form.
    m_lblStatus->setWordWrap(true);

    auto* fields = new QFormLayout;
    fields->addRow("Ramp 1 (%):", m_lblLevel);
    fields->addRow("Ramp 1:", m_prgLevel);
    fields->addRow("Sine:", m_sldSine);
    fields->addRow("Input:", m_chkInput);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(m_lblStatus);

    // The binding control sits on the form like any other control; at run
    // time it shows nothing.
    m_binding = named(new XOPCGroup(this), "XOPCGroup1");
    // The binding control is in no layout: it sits in the top-left corner, stacked below its
    // sibling widgets.
    m_binding->move(0, 0);
    m_binding->lower();

    connect(m_binding, &XOPCGroup::Connected, this, [this] {
        // Each Connected signal adds one, so after the second the line reads "2 of N items
        // connected", with N from ItemCount.
        Report(QString("%1 of %2 items connected").arg(++m_connectedItems).arg(m_binding->ItemCount()));
    });
    connect(m_binding, &XOPCGroup::OPCError, this, &BindingDemoForm::Report);
    connect(m_binding, &XOPCGroup::ServerShutdown, this,
            [this](const QString& reason) { Report("Server shut down: " + reason); });
    // Shown until the first signal from the binding control replaces it.
    Report("Connecting...");
}

void BindingDemoForm::Load(PropertyBag& settings) { m_binding->ReadProperties(settings); }

void BindingDemoForm::Report(const QString& text) { m_lblStatus->setText(text); }

}  // namespace tagwell
