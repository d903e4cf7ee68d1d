#pragma once

#include <QList>
#include <QString>
#include <optional>

class QWidget;

namespace tagwell {

// The controls of a form as a binding control and its property page see
// them.
//
// A form is a top-level window; its controls are the named widgets inside it,
// depth first in the order they were added (QObject::findChildren). Qt's own
// parts of composite widgets (names beginning "qt_") and the insides of this
// toolkit's controls (widgets whose class carries a "ClassId" class info)
// are not controls of the form.
//
// Control arrays: a widget that carries an integer dynamic property "Index"
// of 0 or more is a member of the control array named by its objectName; the
// form knows it as name + "(" + index + ")":
//
//     label->setObjectName("lblValue");
//     label->setProperty("Index", 2);        // "lblValue(2)"
namespace MFormControls {

constexpr const char* IndexProperty = "Index";

// The controls of the form, in order; empty for nullptr.
QList<QWidget*> ControlsOf(const QWidget* form);
// The control-array index of the widget, or nothing when it is not a member.
std::optional<int> IndexOf(const QWidget* control);
// The name the form knows the widget by: "name" or "name(index)".
QString NameOf(const QWidget* control);
// The widget's class name without its namespace ("QLabel", "XOPCGroup").
QString TypeNameOf(const QWidget* control);

}  // namespace MFormControls
}  // namespace tagwell
