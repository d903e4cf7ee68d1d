/*
 * Formats the explorer's update-line texts for server, connection, group, item, error and batch
 * events. Values go through ValueText, which turns scalars and arrays into text and gives nothing
 * when a conversion throws ComError. BatchItemUpdate uses it for each index and drops a value that
 * cannot be shown, but keeps that index's timestamp and quality lines. Dates are formatted by
 * OleDate.
 */
#include "explorer_app/UpdateLineText.h"

#include "core/ConnectionState.h"
#include "platform/ComError.h"
#include "platform/OleDate.h"

namespace tagwell {

namespace {

constexpr const char* ElementSeparator = ", ";

QString numbered(const char* name, qint32 index, const QString& text)
{
    // For example, numbered("Value", 2, "7") gives "Value(2) = 7".
    return QStringLiteral("%1(%2) = %3").arg(QLatin1String(name)).arg(index).arg(text);
}

std::optional<QString> arrayText(const VariantArray& array)
{
    QString text;
    for (const Variant& element : array.elements) {
        const std::optional<QString> elementText = UpdateLineText::ValueText(element);
        // One element that cannot be shown makes the whole array nothing.
        if (!elementText)
            return std::nullopt;
        // Each element, the last included, is followed by ", ": {1, 2} gives "1, 2, ", and an
        // empty array gives an empty string.
        text += *elementText + ElementSeparator;
    }
    return text;
}

}  // namespace

QString UpdateLineText::ServerAdded(const QString& serverKey, const QString& progId)
{
    return "Server Added: " + serverKey + ", " + progId;
}

QString UpdateLineText::ServerShutdown(const QString& serverKey, const QString& reason)
{
    return "OPC Server Shutdown, serverkey =  " + serverKey + ", Reason = " + reason;
}

QString UpdateLineText::ConnectionStateChanged(qint16 serverId, qint32 state, const QString& reason)
{
    return "Connection, server = " + QString::number(serverId) +
           ", state = " + QString::fromStdString(tagwell::ConnectionStateText(state)) +
           ", Reason = " + reason;
}

QString UpdateLineText::GroupAdded(const QString& serverKey, const QString& groupKey,
                                   const QString& groupName)
{
    // The parts are joined with no separator: "S1", "G1" and "Chart" give "S1G1Chart".
    return serverKey + groupKey + groupName;
}

QString UpdateLineText::ItemAdded(const QString& serverKey, const QString& groupKey,
                                  const QString& itemKey, const QString& itemName,
                                  qint32 totalItemCount)
{
    // The count's digits follow the item name directly.
    return serverKey + groupKey + itemKey + itemName + QString::number(totalItemCount);
}

QString UpdateLineText::OPCError(const QString& description) { return "OPC Error: " + description; }

QStringList UpdateLineText::BatchItemUpdate(const QString& fullItemId, qint32 count,
                                            const OleArray<Variant>& values,
                                            const OleArray<double>& dateTimes,
                                            const OleArray<qint32>& qualities)
{
    // These two lines come first even when count is zero.
    QStringList lines{"ItemID = " + fullItemId, "Count = " + QString::number(count)};
    for (qint32 i = 1; i <= count; ++i) {
        if (values.contains(i)) {
            if (const std::optional<QString> value = ValueText(values[i]))
                lines << numbered("Value", i, *value);
        }
        if (dateTimes.contains(i))
            lines << numbered("Timestamp", i, DateText(dateTimes[i]));
        if (qualities.contains(i))
            lines << numbered("Quality", i, QString::number(qualities[i]));
    }
    return lines;
}

QString UpdateLineText::BatchAllUpdates(qint32 count, double now)
{
    return QString::number(count) + " updates received, " + DateText(now);
}

std::optional<QString> UpdateLineText::ValueText(const Variant& value)
{
    // Only ComError is caught; any other exception passes to the caller.
    try {
        if (value.isArray())
            return arrayText(value.toArray());
        return QString::fromStdString(value.toString());
    } catch (const ComError&) {
        return std::nullopt;
    }
}

QString UpdateLineText::DateText(double oleDate)
{
    return QString::fromStdString(OleDate::toText(oleDate));
}

}  // namespace tagwell
