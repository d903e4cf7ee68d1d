/*
 * Writes values into a widget's Qt properties on behalf of a binding. memberIdOf turns a property
 * name into its meta-object index. setPropertyById checks that index, converts the value with
 * ToPropertyValue and writes it while the guard is held. Every failure is thrown as ComError
 * through fail, tagged with this source name. The helpers in the anonymous namespace supply the
 * text, rounding, scalar and natural-kind conversions that ToPropertyValue picks between by the
 * property's type.
 */
#include "controls/binding/cBuddyControl.h"

#include <QMetaObject>
#include <cmath>
#include <limits>

#include "platform/ComError.h"

namespace tagwell {

namespace {

constexpr const char* Source = "cBuddyControl";
constexpr int32_t ReadOnlyProperty = 383;
const char* const ArraySeparator = ", ";

[[noreturn]] void fail(int32_t number, const std::string& description)
{
    throw ComError(number, Source, description);
}

// Every element is followed by the separator, including the last: elements 1 and 2 give "1, 2, ".
std::string elementsText(const Variant& value)
{
    std::string text;
    for (const Variant& element : value.toArray().elements)
        text += element.toString() + ArraySeparator;
    return text;
}

// A null value gives empty text, an array its joined elements, and any other value its own text.
std::string textOf(const Variant& value)
{
    if (value.isNull())
        return {};
    return value.isArray() ? elementsText(value) : value.toString();
}

// A whole number of the given range, rounded half to even.
template <class Int>
QVariant wholeNumber(const Variant& value)
{
    // nearbyint rounds in the default rounding mode, so 2.5 gives 2 and 3.5 gives 4. The check is
    // written as a negated range test so that a NaN also fails it and raises Overflow. For short,
    // 40000 lies above 32767 and raises error 6.
    const double number = std::nearbyint(value.toR8());
    if (!(number >= double(std::numeric_limits<Int>::min()) &&
          number <= double(std::numeric_limits<Int>::max())))
        fail(errors::Overflow, "Overflow");
    return QVariant::fromValue(static_cast<Int>(number));
}

// Scalars only: an array goes nowhere but into a text.
void requireScalar(const Variant& value, const QMetaProperty& property)
{
    if (value.isArray())
        fail(errors::TypeMismatch, std::string("Type mismatch: an array cannot be written to ") +
                                       property.name());
}

// A property that takes any value gets the value's own kind.
QVariant naturalValue(const Variant& value)
{
    // Bytes, shorts and longs all become int, and single and double become double; any other kind,
    // such as text, an array or a date, becomes its text.
    switch (value.type()) {
    case vtEmpty: return QVariant();
    case vtBool: return value.toBool();
    case vtUI1: case vtI2: case vtI4: return value.toI4();
    case vtR4: case vtR8: return value.toR8();
    default: return QString::fromStdString(textOf(value));
    }
}

// Calls the guard with true on entry and false on exit, including when the write throws. It keeps
// only a reference, so the function it refers to must outlive the scope.
class GuardScope {
public:
    explicit GuardScope(const cBuddyControl::WriteGuard& guard) : m_guard(guard)
    {
        if (m_guard)
            m_guard(true);
    }
    ~GuardScope()
    {
        if (m_guard)
            m_guard(false);
    }
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;

private:
    const cBuddyControl::WriteGuard& m_guard;
};

}  // namespace

cBuddyControl::cBuddyControl(QWidget* widget, WriteGuard guard)
    : m_widget(widget), m_guard(std::move(guard))
{
}

// A destroyed widget or an empty name finds nothing. An exact match wins; otherwise the first
// property in index order whose name matches without regard to case is taken, so "VALUE" finds
// "value". Indexes count inherited properties too.
std::optional<int32_t> cBuddyControl::memberIdOf(const std::string& propertyName) const
{
    const QWidget* widget = m_widget.data();
    if (!widget || propertyName.empty())
        return std::nullopt;
    const QMetaObject* meta = widget->metaObject();
    const int exact = meta->indexOfProperty(propertyName.c_str());
    if (exact >= 0)
        return exact;
    const QString wanted = QString::fromStdString(propertyName);
    for (int i = 0; i < meta->propertyCount(); ++i) {
        if (wanted.compare(QLatin1String(meta->property(i).name()), Qt::CaseInsensitive) == 0)
            return i;
    }
    return std::nullopt;
}

void cBuddyControl::setPropertyById(int32_t memberId, const Variant& value)
{
    QWidget* widget = m_widget.data();
    // Once the widget is gone, the write is dropped silently rather than raising an error.
    if (!widget)
        return;
    const QMetaObject* meta = widget->metaObject();
    if (memberId < 0 || memberId >= meta->propertyCount())
        fail(errors::InvalidPropertyValue, "No property with member id " + std::to_string(memberId));
    const QMetaProperty property = meta->property(memberId);
    if (!property.isWritable())
        fail(ReadOnlyProperty, std::string("Property is read-only: ") + property.name());
    // Conversion runs before the guard is taken, so a value that does not convert never calls the
    // guard.
    const QVariant converted = ToPropertyValue(property, value);
    // The guard's copy lives on this frame: a handler of the widget's
    // signals may drop this binding while the write runs.
    const WriteGuard guard = m_guard;
    const GuardScope scope(guard);
    if (!property.write(widget, converted))
        fail(errors::InvalidPropertyValue,
             std::string("Invalid property value for ") + property.name());
}

QVariant cBuddyControl::ToPropertyValue(const QMetaProperty& property, const Variant& value)
{
    // Enums are handled first because their type id is the enum's own type, not Int; 1.5 is
    // written as 2.
    if (property.isEnumType()) {
        requireScalar(value, property);
        return wholeNumber<int>(value);
    }
    // Only text and QVariant properties accept arrays; every type after this point needs a scalar.
    switch (property.typeId()) {
    case QMetaType::QString:
        return QString::fromStdString(textOf(value));
    case QMetaType::QVariant:
        return naturalValue(value);
    default:
        break;
    }
    requireScalar(value, property);
    switch (property.typeId()) {
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Int: return wholeNumber<int>(value);
    case QMetaType::UInt: return wholeNumber<unsigned>(value);
    case QMetaType::Short: return wholeNumber<short>(value);
    case QMetaType::UShort: return wholeNumber<unsigned short>(value);
    case QMetaType::UChar: return wholeNumber<unsigned char>(value);
    case QMetaType::LongLong: return wholeNumber<qlonglong>(value);
    case QMetaType::ULongLong: return wholeNumber<qulonglong>(value);
    case QMetaType::Double: return value.toR8();
    case QMetaType::Float: return value.toR4();
    default: break;
    }
    // For any other type, the value's text is handed to QVariant's conversion to the property's
    // metatype; if that fails, error 13 is raised.
    QVariant converted(QString::fromStdString(textOf(value)));
    if (!converted.convert(property.metaType()))
        fail(errors::TypeMismatch, std::string("Type mismatch: the value does not suit ") +
                                       property.name());
    return converted;
}

}  // namespace tagwell
