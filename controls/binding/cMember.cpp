/*
 * Lists a QObject's property members from its meta-object and reduces them to the sorted names a
 * value can be written to. PropertiesOf gives get and put entries for each property, and
 * SettableNames keeps the names of the put entries.
 */
#include "controls/binding/cMember.h"

#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <algorithm>

namespace tagwell {

namespace {

// Contained in both the GET and the PUT kind texts, so the filter keeps both.
const QLatin1String PropertyKind("INVOKE_PROPERTY");
const QLatin1String PutSuffix("PUT");
const QLatin1String IdentityProperty("objectName");
constexpr QChar HiddenPrefix = QLatin1Char('_');

}  // namespace

QString cMember::InvokeKindText(int kind)
{
    // Only exact kind numbers have text; a combination such as 6 (get plus put) gives empty text.
    switch (kind) {
    case InvokeUnknown: return QStringLiteral("INVOKE_UNKNOWN");
    case InvokeFunc: return QStringLiteral("INVOKE_FUNC");
    case InvokePropertyGet: return QStringLiteral("INVOKE_PROPERTYGET");
    case InvokePropertyPut: return QStringLiteral("INVOKE_PROPERTYPUT");
    case InvokePropertyPutRef: return QStringLiteral("INVOKE_PROPERTYPUTREF");
    case InvokeEventFunc: return QStringLiteral("INVOKE_EVENTFUNC");
    case InvokeConst: return QStringLiteral("INVOKE_CONST");
    default: return {};
    }
}

std::vector<cMember> cMember::PropertiesOf(const QObject& object)
{
    std::vector<cMember> members;
    const QMetaObject* meta = object.metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const QString name = QString::fromLatin1(property.name());
        // Underscore names and the object's name are skipped before their kinds are looked at.
        if (name.startsWith(HiddenPrefix) || name == IdentityProperty)
            continue;
        // A property that is both readable and writable gives two entries with the same name, the
        // get entry first.
        if (property.isReadable())
            members.push_back({name, InvokeKindText(InvokePropertyGet)});
        if (property.isWritable())
            members.push_back({name, InvokeKindText(InvokePropertyPut)});
    }
    members.erase(std::remove_if(members.begin(), members.end(),
                                 [](const cMember& m) { return !m.MemberType.contains(PropertyKind); }),
                  members.end());
    return members;
}

QStringList cMember::SettableNames(const std::vector<cMember>& members)
{
    QStringList names;
    for (const cMember& member : members) {
        // "PUT" matches INVOKE_PROPERTYPUT but not INVOKE_PROPERTYPUTREF. The duplicate check
        // compares names with letter case.
        if (member.MemberType.endsWith(PutSuffix) && !names.contains(member.MemberName))
            names << member.MemberName;
    }
    // The sort is not stable, so names that differ only in letter case come out in no fixed order.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

}  // namespace tagwell
