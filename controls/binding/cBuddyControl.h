#pragma once

#include <QMetaProperty>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/IBindableControl.h"
#include "platform/Variant.h"

namespace tagwell {

// A widget on a form as an item's binding writes into it: a property is
// found by name through the widget's meta-object (its member id is the
// property index) and written with QMetaProperty::write.
//
// Names are matched exactly first and then without regard to letter case,
// as a host that types "value" for "Value" expects. Values are converted to
// the property's type:
//
//   property type              value written
//   text (QString)             the value's text ("2.25", "True"); an array's
//                              elements, each followed by ", "
//   bool                       non-zero numbers and "True" are true
//   integers                   rounded half to even; out of range: error 6
//   float, double              the number
//   anything else              the value's text converted by QVariant
//
// A value that does not convert, or a property that is read-only or refuses
// the value, throws ComError (13 type mismatch, 383 read-only, 380 invalid
// value); the item passes it to its group, which reports it to its owner.
//
// The widget is not owned; once it is destroyed nothing is written. While a
// write runs, `guard` (when given) is called with true and then with false,
// so that the binding control knows that a handler of the widget's own
// signals may call back into it.
class cBuddyControl : public IBindableControl {
public:
    using WriteGuard = std::function<void(bool writing)>;

    explicit cBuddyControl(QWidget* widget, WriteGuard guard = {});

    QWidget* widget() const { return m_widget.data(); }

    std::optional<int32_t> memberIdOf(const std::string& propertyName) const override;
    void setPropertyById(int32_t memberId, const Variant& value) override;

    // The value as the property takes it; throws ComError as above.
    static QVariant ToPropertyValue(const QMetaProperty& property, const Variant& value);

private:
    QPointer<QWidget> m_widget;
    WriteGuard m_guard;
};

}  // namespace tagwell
