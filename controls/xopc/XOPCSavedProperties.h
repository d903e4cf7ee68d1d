#pragma once

namespace tagwell {

class PropertyBag;
class XOPC;

// The data control's properties as its host saves them with the form, and
// the values of a control placed on a form for the first time. The keys,
// their order and defaults are listed with XOPC::WriteProperties.
class XOPCSavedProperties {
public:
    // Timeout 5, both receive flags False, the Show flags and AllowEdit
    // True; then the layout is arranged.
    static void Init(XOPC& control);
    // Each key on its own: one that is missing reads as its default, one
    // that does not convert leaves its property as it was. Marks nothing.
    static void Read(XOPC& control, PropertyBag& bag);
    // Every key in order; one equal to its default is not stored.
    static void Write(const XOPC& control, PropertyBag& bag);
};

}  // namespace tagwell
