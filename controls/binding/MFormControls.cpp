/*
 * Finds and names the controls of a form. ControlsOf walks the widget tree depth first through
 * collect. IndexOf reads a control-array index from a dynamic property, NameOf builds the form's
 * name from that index, and TypeNameOf strips the namespace from a class name. Each public
 * function gives an empty result for nullptr.
 */
#include "controls/binding/MFormControls.h"

#include <QMetaObject>
#include <QVariant>
#include <QWidget>

namespace tagwell {
namespace MFormControls {

namespace {

const QLatin1String QtPartPrefix("qt_");
constexpr const char* ToolkitControlMark = "ClassId";

bool isToolkitControl(const QWidget* widget)
{
    // A toolkit control is recognised only by the presence of class info under this key; the value
    // itself is never looked at.
    return widget->metaObject()->indexOfClassInfo(ToolkitControlMark) >= 0;
}

// Depth first: a widget, then what is inside it. Qt's own parts and the
// insides of toolkit controls are left out, with everything under them.
void collect(const QWidget* parent, QList<QWidget*>& controls)
{
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // A child that is a window of its own belongs to no form as a control, so it is skipped
        // together with everything inside it.
        if (!widget || widget->isWindow())
            continue;
        const QString name = widget->objectName();
        if (name.startsWith(QtPartPrefix))
            continue;
        // An unnamed widget is not a control, but the widgets inside it are still searched.
        if (!name.isEmpty())
            controls << widget;
        if (!isToolkitControl(widget))
            collect(widget, controls);
    }
}

bool isIntegral(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

}  // namespace

QList<QWidget*> ControlsOf(const QWidget* form)
{
    QList<QWidget*> controls;
    if (form)
        collect(form, controls);
    return controls;
}

std::optional<int> IndexOf(const QWidget* control)
{
    if (!control)
        return std::nullopt;
    const QVariant index = control->property(IndexProperty);
    // Only integer types count. A string "2" or a double 2.0 makes the widget no array member, and
    // a negative number is turned away below.
    if (!isIntegral(index))
        return std::nullopt;
    bool ok = false;
    const int number = index.toInt(&ok);
    if (!ok || number < 0)
        return std::nullopt;
    return number;
}

QString NameOf(const QWidget* control)
{
    if (!control)
        return {};
    if (const std::optional<int> index = IndexOf(control))
        return control->objectName() + QLatin1Char('(') + QString::number(*index) + QLatin1Char(')');
    return control->objectName();
}

QString TypeNameOf(const QWidget* control)
{
    if (!control)
        return {};
    const QString className = QString::fromLatin1(control->metaObject()->className());
    // Example: "tagwell::XOPCGroup" has its last "::" at 7, so mid(9) gives "XOPCGroup". A name
    // without "::" is returned as it is.
    const qsizetype colons = className.lastIndexOf(QLatin1String("::"));
    return colons < 0 ? className : className.mid(colons + 2);
}

}  // namespace MFormControls
}  // namespace tagwell
