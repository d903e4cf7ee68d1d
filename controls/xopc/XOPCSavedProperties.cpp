/*
 * Loads, stores and first-sets the data control's saved properties through a PropertyBag. Write
 * hands the bag each key with the control's value and its default. Read runs each key inside step,
 * so a key that throws is skipped and the rest still load, and the small read helpers assign only
 * when the bag's value converts. Read does more than fill members: it watches the host window,
 * applies the font to the views, sets the collection mode in MCollector and hands auto-reconnect
 * to the configuration. Read and Init both arrange the layout last.
 */
#include "controls/xopc/XOPCSavedProperties.h"

#include <optional>

#include "controls/xopc/XOPC.h"
#include "controls/xopc/XOPCConfiguration.h"
#include "controls/xopc/XOPCSupport.h"
#include "controls/xopc/XOPCViews.h"
#include "core/MCollector.h"
#include "platform/qt/PropertyBag.h"

namespace tagwell {

using namespace xopc;

namespace {

namespace saved {

// These texts are the names under which values sit in saved bags; a changed text no longer finds
// the values that older bags stored under the old one.
const QString FontKey = QStringLiteral("Font");
const QString CollectIntervalKey = QStringLiteral("CollectInterval");
const QString CollectModeKey = QStringLiteral("CollectMode");
const QString CustomTag1CaptionKey = QStringLiteral("CustomTag1Caption");
const QString CustomTag2CaptionKey = QStringLiteral("CustomTag2Caption");
const QString AllowEditKey = QStringLiteral("AllowEdit");
const QString ShowItemQualityAsTextKey = QStringLiteral("ShowItemQualityAsText");
const QString TimeoutKey = QStringLiteral("Timeout");
const QString ReceiveItemUpdateEventsKey = QStringLiteral("ReceiveItemUpdateEvents");
const QString ReceiveGroupUpdateEventsKey = QStringLiteral("ReceiveGroupUpdateEvents");
const QString ShowLogKey = QStringLiteral("ShowLog");
const QString ShowToolbarKey = QStringLiteral("ShowToolbar");
const QString ShowTreeKey = QStringLiteral("ShowTree");
// Saved after the older keys, so that a bag saved before it reads unchanged.
const QString AutoReconnectKey = QStringLiteral("AutoReconnect");

// Each default is passed for its key to both Write and Read, so the two uses of a default must
// stay equal for a value to come back as it was saved.
constexpr qint32 DefaultCollectInterval = 5000;
// The mode is saved as a plain qint32, so this default is the enum value widened to that type.
constexpr qint32 DefaultCollectMode = cmNone;
const QString DefaultCustomTag1Caption = QStringLiteral("Custom Tag 1");
const QString DefaultCustomTag2Caption = QStringLiteral("Custom Tag 2");
constexpr bool DefaultAllowEdit = true;
constexpr bool DefaultShowItemQualityAsText = true;
// Seconds, held as float; the same constant is used by Init, Write and Read.
constexpr float DefaultTimeout = 5.0f;
constexpr bool DefaultReceiveEvents = false;
constexpr bool DefaultShow = true;
constexpr bool DefaultAutoReconnect = false;

// Each read on its own: a value that does not convert leaves the target as
// it was.
void readBool(PropertyBag& bag, const QString& key, bool defaultValue, bool& target)
{
    // An empty optional means the stored flag did not convert, and the target keeps what it had.
    if (const std::optional<bool> flag = bag.readFlag(key, defaultValue))
        target = *flag;
}

void readInt(PropertyBag& bag, const QString& key, qint32 defaultValue, qint32& target)
{
    bool ok = false;
    // toInt reports through ok: a stored "250" sets 250, while "abc" leaves the target unchanged
    // rather than writing 0.
    const qint32 value = bag.read(key, defaultValue).toInt(&ok);
    if (ok)
        target = value;
}

void readFloat(PropertyBag& bag, const QString& key, float defaultValue, float& target)
{
    bool ok = false;
    // As with readInt: a value that is not a number leaves the float as it was instead of becoming
    // 0.
    const float value = bag.read(key, defaultValue).toFloat(&ok);
    if (ok)
        target = value;
}

void readText(PropertyBag& bag, const QString& key, const QString& defaultValue, QString& target)
{
    const QVariant v = bag.read(key, defaultValue);
    // Only a value that can become text replaces the caption; any other kind leaves the old
    // caption.
    if (v.canConvert<QString>())
        target = v.toString();
}

}  // namespace saved

}  // namespace



// Only these members get values here; the collect interval, collect mode and captions are not set
// by Init.
void XOPCSavedProperties::Init(XOPC& control)
{
    control.m_timeout = saved::DefaultTimeout;
    control.m_receiveItemUpdateEvents = saved::DefaultReceiveEvents;
    control.m_receiveGroupUpdateEvents = saved::DefaultReceiveEvents;
    control.m_showLog = control.m_showToolbar = control.m_showTree = true;
    control.m_allowEdit = true;
    control.m_autoReconnect = saved::DefaultAutoReconnect;
    // The layout step runs last, after the Show flags it depends on are set, and a failure there
    // does not escape Init.
    step([&] { control.ArrangeLayout(); });
}

void XOPCSavedProperties::Write(const XOPC& control, PropertyBag& bag)
{
    using namespace saved;
    // The ambient font's text is given as the default, so a control that shows the host's ambient
    // font is written against that font; a failure in either Font() or AmbientFont() skips only
    // this key.
    step([&] { bag.write(FontKey, control.Font().toString(), control.AmbientFont().toString()); });
    bag.write(CollectIntervalKey, control.m_collectInterval, DefaultCollectInterval);
    // The mode goes in as qint32 to match the type of its default and of what readInt takes back.
    bag.write(CollectModeKey, qint32(control.CollectMode()), DefaultCollectMode);
    bag.write(CustomTag1CaptionKey, control.m_customTag1Caption, DefaultCustomTag1Caption);
    bag.write(CustomTag2CaptionKey, control.m_customTag2Caption, DefaultCustomTag2Caption);
    bag.write(AllowEditKey, control.m_allowEdit, DefaultAllowEdit);
    bag.write(ShowItemQualityAsTextKey, control.m_showItemQualityAsText, DefaultShowItemQualityAsText);
    bag.write(TimeoutKey, control.m_timeout, DefaultTimeout);
    bag.write(ReceiveItemUpdateEventsKey, control.m_receiveItemUpdateEvents, DefaultReceiveEvents);
    bag.write(ReceiveGroupUpdateEventsKey, control.m_receiveGroupUpdateEvents, DefaultReceiveEvents);
    bag.write(ShowLogKey, control.m_showLog, DefaultShow);
    bag.write(ShowToolbarKey, control.m_showToolbar, DefaultShow);
    bag.write(ShowTreeKey, control.m_showTree, DefaultShow);
    bag.write(AutoReconnectKey, control.m_autoReconnect, DefaultAutoReconnect);
}

void XOPCSavedProperties::Read(XOPC& control, PropertyBag& bag)
{
    using namespace saved;
    // Watching the host window comes first, before any value is read, and in its own step so a
    // failure there still lets every key load.
    step([&] { control.WatchHostWindow(); });
    step([&] {
        const QString ambient = control.AmbientFont().toString();
        QFont font;
        // The ambient font is the fallback for a missing key; text that QFont cannot parse makes
        // fromString return false and the views keep their font.
        if (font.fromString(bag.read(FontKey, ambient).toString()))
            control.Views().ApplyFont(font);
    });
    step([&] { readInt(bag, CollectIntervalKey, DefaultCollectInterval, control.m_collectInterval); });
    step([&] {
        // The current mode is the starting value, so a stored value that does not convert leaves
        // the mode as it is.
        qint32 mode = control.CollectMode();
        readInt(bag, CollectModeKey, DefaultCollectMode, mode);
        // Only values from cmNone to cmAll reach MCollector; any other stored number is dropped
        // without a change. The mode lives in MCollector, not in the control, and the collection
        // timer reads it from there.
        if (mode >= XOPC::cmNone && mode <= XOPC::cmAll)
            MCollector::SetCollectionMode(::tagwell::CollectionMode(mode));
    });
    step([&] { readText(bag, CustomTag1CaptionKey, DefaultCustomTag1Caption, control.m_customTag1Caption); });
    step([&] { readText(bag, CustomTag2CaptionKey, DefaultCustomTag2Caption, control.m_customTag2Caption); });
    step([&] { readBool(bag, AllowEditKey, DefaultAllowEdit, control.m_allowEdit); });
    step([&] { readBool(bag, ShowItemQualityAsTextKey, DefaultShowItemQualityAsText, control.m_showItemQualityAsText); });
    step([&] { readFloat(bag, TimeoutKey, DefaultTimeout, control.m_timeout); });
    step([&] { readBool(bag, ReceiveItemUpdateEventsKey, DefaultReceiveEvents, control.m_receiveItemUpdateEvents); });
    step([&] { readBool(bag, ReceiveGroupUpdateEventsKey, DefaultReceiveEvents, control.m_receiveGroupUpdateEvents); });
    step([&] { readBool(bag, ShowLogKey, DefaultShow, control.m_showLog); });
    step([&] { readBool(bag, ShowToolbarKey, DefaultShow, control.m_showToolbar); });
    step([&] { readBool(bag, ShowTreeKey, DefaultShow, control.m_showTree); });
    step([&] {
        readBool(bag, AutoReconnectKey, DefaultAutoReconnect, control.m_autoReconnect);
        // The configuration is given the flag even when the read failed, in which case it gets the
        // value the control already had.
        control.Configuration().ApplyAutoReconnect(control.m_autoReconnect);
    });
    // Arranged after all Show flags are read, so the layout matches the loaded flags.
    step([&] { control.ArrangeLayout(); });
}

}  // namespace tagwell
