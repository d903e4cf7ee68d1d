#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class QObject;

namespace tagwell {

// One member of a widget's interface as the binding page reads it from the
// widget's type information (its meta-object): the member's name and its
// invocation kind as text.
//
// A readable Qt property gives a member of kind INVOKE_PROPERTYGET, a
// writable one a member of kind INVOKE_PROPERTYPUT; methods and signals are
// not listed.
struct cMember {
    QString MemberName;
    QString MemberType;

    // Invocation kinds, as numbered in type descriptions.
    enum InvokeKind {
        InvokeUnknown = 0,
        InvokeFunc = 1,
        InvokePropertyGet = 2,
        InvokePropertyPut = 4,
        InvokePropertyPutRef = 8,
        InvokeEventFunc = 16,
        InvokeConst = 32,
    };

    // "INVOKE_FUNC", "INVOKE_PROPERTYGET", ...; "" for a number that is no kind.
    static QString InvokeKindText(int kind);

    // The property members of the object, in meta-object order: members whose
    // kind text contains "INVOKE_PROPERTY" and whose name does not begin with
    // "_". The object's name (objectName) is its identity on the form, not a
    // value, and is left out.
    static std::vector<cMember> PropertiesOf(const QObject& object);

    // The names of the members a value can be written to (kind text ending in
    // "PUT"), sorted without regard to letter case.
    static QStringList SettableNames(const std::vector<cMember>& members);
};

}  // namespace tagwell
