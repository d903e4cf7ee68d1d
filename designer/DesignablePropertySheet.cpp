/*
 * Wraps Designer's property sheet so that float and short properties can be edited as double and
 * int. The constructor records, by sheet index, each property whose own type editedType widens.
 * For those indexes, property converts the read value to the wider type, setProperty checks it
 * with fits and converts it back before forwarding, and visibility is kept in m_hidden instead of
 * being asked of the base sheet. Every other index goes straight to the base sheet.
 */
#include "designer/DesignablePropertySheet.h"

#include <QMetaProperty>
#include <cmath>
#include <limits>

namespace tagwell {

namespace {

// A short must read as an int within -32768..32767, so 40000 is refused. Any other type (here only
// float) must read as a finite double no larger in magnitude than float's maximum, so 1e39 is
// refused.
bool fits(QMetaType own, const QVariant& value)
{
    if (own.id() == QMetaType::Short) {
        bool ok = false;
        const int number = value.toInt(&ok);
        return ok && number >= std::numeric_limits<qint16>::min() &&
               number <= std::numeric_limits<qint16>::max();
    }
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && std::isfinite(number) && std::fabs(number) <= std::numeric_limits<float>::max();
}

}  // namespace

DesignablePropertySheet::DesignablePropertySheet(QDesignerPropertySheetExtension* base,
                                                 const QObject* widget, QObject* parent)
    : QObject(parent), m_base(base)
{
    const QMetaObject* meta = widget->metaObject();
    for (int index = 0; index < m_base->count(); ++index) {
        // Sheet entries with no matching widget property get -1 from indexOfProperty and are left
        // to the base sheet.
        const int property = meta->indexOfProperty(m_base->propertyName(index).toUtf8().constData());
        if (property < 0)
            continue;
        const QMetaType own = meta->property(property).metaType();
        if (editedType(own) != own)
            m_widened.insert(index, own);
    }
}

bool DesignablePropertySheet::needsWidening(const QMetaObject& meta)
{
    // Starting at propertyOffset checks only properties the class itself declares, not inherited
    // ones.
    for (int property = meta.propertyOffset(); property < meta.propertyCount(); ++property) {
        const QMetaType own = meta.property(property).metaType();
        if (editedType(own) != own)
            return true;
    }
    return false;
}

QMetaType DesignablePropertySheet::editedType(QMetaType own)
{
    switch (own.id()) {
    case QMetaType::Float:
        return QMetaType::fromType<double>();
    case QMetaType::Short:
        return QMetaType::fromType<int>();
    default:
        return own;
    }
}

bool DesignablePropertySheet::isVisible(int index) const
{
    // A widened property with no m_hidden entry counts as visible, because the base sheet would
    // hide it.
    if (m_widened.contains(index))
        return !m_hidden.value(index, false);
    return m_base->isVisible(index);
}

void DesignablePropertySheet::setVisible(int index, bool visible)
{
    if (m_widened.contains(index))
        m_hidden.insert(index, !visible);
    else
        m_base->setVisible(index, visible);
}

QVariant DesignablePropertySheet::property(int index) const
{
    QVariant value = m_base->property(index);
    const auto widened = m_widened.constFind(index);
    if (widened != m_widened.constEnd())
        value.convert(editedType(widened.value()));
    return value;
}

void DesignablePropertySheet::setProperty(int index, const QVariant& value)
{
    const auto widened = m_widened.constFind(index);
    if (widened == m_widened.constEnd()) {
        m_base->setProperty(index, value);
        return;
    }
    // A value out of range is dropped without notice, and the widget keeps its current value.
    if (!fits(widened.value(), value))
        return;
    QVariant own = value;
    own.convert(widened.value());
    m_base->setProperty(index, own);
}

}  // namespace tagwell
