/*
 * Runs the data control's periodic work from one CPacetick timer with three channels. Channel 1
 * refreshes the rows of the item list that are on screen and feeds the plot, channel 2 raises
 * batch update events according to MCollector's collection mode, and channel 3 watches the
 * selected server's state and moves queued messages into the log. CreateTimer has to succeed
 * before any Start call can; each Start returns false without a timer or collector. Between ticks
 * the object keeps the timer and its sink, the reusable arrays for all-updates batches, the last
 * server state seen and the plot's sample count.
 */
#include "controls/xopc/XOPCUpdates.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "controls/xopc/XOPC.h"
#include "controls/xopc/XOPCCommands.h"
#include "controls/xopc/XOPCItemListView.h"
#include "controls/xopc/XOPCSupport.h"
#include "controls/xopc/XOPCTimerSink.h"
#include "controls/xopc/XOPCViews.h"
#include "controls/xopc/cCollector.h"
#include "core/MCollector.h"
#include "core/MGlobal.h"
#include "core/OPCText.h"
#include "core/PendingMessages.h"
#include "core/cOPCGroup.h"
#include "core/cOPCItem.h"
#include "core/cOPCServer.h"
#include "dialogs/frmOPCItemPlot.h"
#include "platform/Services.h"
#include "timer/CPacetick.h"

namespace tagwell {

using namespace xopc;

namespace {

// The timer's tick period and resolution whenever the control starts it.
constexpr int32_t TimerTickMs = 5;
// Both are passed in EnableTimerFromScratch, after Reset and before the timer is enabled.
constexpr int32_t TimerResolutionMs = 2;
// Channel numbers match the timer's Time1 and Time2 notifications, which the sink and signals
// route to RefreshItemList and RaiseBatchEvents.
constexpr int DisplayChannel = 1;
constexpr int CollectionChannel = 2;

const char* const TimerMissingMessage = "Check Registration of Pacetick.dll";

}  // namespace

XOPCUpdates::XOPCUpdates(XOPC& control) : m_control(control) {}

XOPCUpdates::~XOPCUpdates()
{
    // The sink's callbacks capture this, so it is detached while this object still exists.
    if (m_timerSink)
        m_timerSink->Detach();
}

void XOPCUpdates::CreateTimer()
{
    std::shared_ptr<CPacetick> timer;
    try {
        timer = m_control.MakeTimer();
    } catch (...) {
        // A throwing MakeTimer is treated like one that returns nothing: the message box is shown
        // and no timer is kept, so later Start calls return false.
        timer = nullptr;
    }
    if (!timer) {
        Services::messageBox().show(TimerMissingMessage, msgbox::OKOnly, "");
        return;
    }
    m_timer = timer;
    // The three callbacks are given in channel order: display, collection, state watch.
    m_timerSink = std::make_shared<XOPCTimerSink>([this] { RefreshItemList(); },
                                                  [this] { RaiseBatchEvents(); },
                                                  [this] { CheckServerState(); });
    m_timer->RequestNotify(m_timerSink);
    // Should the timer ever raise its channels as signals instead (after a
    // CancelNotify), they run the same handlers.
    QObject::connect(m_timer.get(), &CPacetick::Time1, &m_control, [this] { RefreshItemList(); });
    QObject::connect(m_timer.get(), &CPacetick::Time2, &m_control, [this] { RaiseBatchEvents(); });
    QObject::connect(m_timer.get(), &CPacetick::Time3, &m_control, [this] { CheckServerState(); });
    m_timer->setBreakInDebugMode(true);
    m_timer->setTime1msEnabled(true);
}

void XOPCUpdates::DropTimer()
{
    step([&] {
        // Disabling runs in a step so that a failure there still lets the reference be dropped
        // below.
        if (m_timer)
            m_timer->setEnabled(false);
    });
    m_timer.reset();
}

// ---- Starting and stopping ------------------------------------------------------

bool XOPCUpdates::StartDisplayUpdate(int32_t interval)
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    if (!c)
        return false;
    // The interval is clamped before the 16-bit field takes it, then turned into seconds for the
    // channel: an interval of 250 inside the limits runs the channel every 0.25 s.
    c->DisplayInterval = int16_t(std::clamp(interval, XOPC::MinimumDisplayInterval, XOPC::MaximumDisplayInterval));
    if (!RunTimerChannel(DisplayChannel, float(c->DisplayInterval) / 1000.0f))
        return false;
    emit m_control.Information("Display update commenced");
    m_control.Views().AddLogLine("Display update commenced...");
    m_control.Views().SetDisplayButtons(true);
    return true;
}

void XOPCUpdates::StopDisplayUpdate()
{
    step([&] {
        if (m_timer)
            m_timer->setTime1Enabled(false);
    });
    emit m_control.Information("Display update terminated");
    m_control.Views().AddLogLine("Display update terminated...");
    m_control.Views().SetDisplayButtons(false);
}

bool XOPCUpdates::StartCollectionUpdates()
{
    const int32_t interval =
        std::clamp(m_control.CollectInterval(), XOPC::MinimumCollectInterval, XOPC::MaximumCollectInterval);
    // The clamped value is stored back before anything can fail, so the control's property shows
    // the interval that the timer uses or would have used.
    m_control.StoreCollectInterval(interval);
    if (!m_control.CollectorRef() || !RunTimerChannel(CollectionChannel, float(interval) / 1000.0f))
        return false;
    emit m_control.Information("Collection updates commenced");
    m_control.Views().AddLogLine("Collection updates commenced...");
    // Collection is marked active only after the channel has started; on failure MCollector is
    // left as it was.
    MCollector::SetCollectionActive(true);
    return true;
}

void XOPCUpdates::StopCollectionUpdates()
{
    step([&] {
        if (m_timer)
            m_timer->setTime2Enabled(false);
    });
    MCollector::SetCollectionActive(false);
    // Updates gathered but not yet raised are discarded, so a later start does not raise stale
    // ones.
    MCollector::ClearAllUpdates();
    emit m_control.Information("Collection updates terminated");
    m_control.Views().AddLogLine("Collection updates terminated...");
}

bool XOPCUpdates::StartStateWatch()
{
    if (!m_timer)
        return false;
    try {
        // Unlike RunTimerChannel, this always restarts the timer from scratch, whether or not it
        // was running.
        EnableTimerFromScratch();
        // The state watch interval is given as a whole value from XOPC::StateWatchSeconds rather
        // than converted from milliseconds.
        m_timer->setTime3Interval(XOPC::StateWatchSeconds);
        m_timer->setTime3Enabled(true);
        return true;
    } catch (...) {
        return false;
    }
}

// Starts one channel of the timer. A running timer is stopped and started
// again around the change, which keeps the schedules of the other channels;
// a stopped one starts from scratch.
bool XOPCUpdates::RunTimerChannel(int channel, float seconds)
{
    if (!m_timer)
        return false;
    try {
        if (m_timer->Enabled()) {
            m_timer->setEnabled(false);
            m_timer->setTimeInterval(channel, seconds);
            m_timer->setTimeEnabled(channel, true);
            m_timer->setEnabled(true);
        } else {
            EnableTimerFromScratch();
            m_timer->setTimeInterval(channel, seconds);
            m_timer->setTimeEnabled(channel, true);
        }
        return true;
    } catch (...) {
        return false;
    }
}

void XOPCUpdates::EnableTimerFromScratch()
{
    // Reset comes first so the tick period and resolution set next are not undone, and enabling
    // comes last.
    m_timer->Reset();
    m_timer->setInterval(TimerTickMs);
    m_timer->setResolution(TimerResolutionMs);
    m_timer->setEnabled(true);
}

// ---- The display update ---------------------------------------------------------------

// Only the rows on screen are touched, and a cell only when its text changes,
// so a tick costs at most one page of rows whatever the group's size.
void XOPCUpdates::RefreshItemList()
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    if (!c)
        return;
    XOPCViews& views = m_control.Views();
    step([&] {
        const QString nodeKey = views.SelectedNodeKey();
        // Only a group node has item rows to refresh; the root and server nodes leave the list
        // alone.
        if (!isGroupKey(nodeKey))
            return;
        const std::shared_ptr<cOPCGroup> group = c->GroupOf(c->SelectedOPCServer, toStd(nodeKey));
        if (!group || group->GetOPCGroupItemsCollection().empty())
            return;
        const int first = views.List().FirstVisibleRow();
        if (first < 0)
            return;
        const int rows = views.ListModel().RowCount();
        // At most one row past the visible count, and never beyond the end: with 100 rows, 20
        // visible and the first visible row at 95, n is min(21, 100, 5) = 5, so rows 95 to 99 are
        // refreshed.
        const int n = std::min({MCollector::VisibleRowCount(views.List()) + 1, rows, rows - first});
        // The position is kept one-based; -1 stored means none seen yet, so the first tick only
        // records it, and later scrolls move the selection to the new top row.
        const int position = first + 1;
        if (position != views.LastFirstVisibleRow()) {
            if (views.LastFirstVisibleRow() != -1)
                views.List().SelectRow(first);
            views.SetLastFirstVisibleRow(position);
        }
        for (int i = 0; i < n; ++i)
            views.RefreshRow(first + i, *group);
    });
    // Run as its own step so a failure while refreshing rows still feeds the plot.
    step([&] { FeedPlot(); });
}

void XOPCUpdates::FeedPlot()
{
    frmOPCItemPlot* plot = m_control.Commands().ItemPlot();
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    // The plot is fed only while it is open and an item is selected.
    if (!plot || plot->isUnloaded() || !c || !c->SelectedOPCItem)
        return;
    const std::shared_ptr<cOPCItem> item = c->SelectedOPCItem;
    const Variant value = item->GetItemValue(cOPCItem::ReadStored);
    // One counter across all samples, whichever item is selected, so the plot receives a rising
    // sample number.
    ++m_plotSampleCounter;
    plot->FeedSample(value, item->GetItemCanonicalType(), m_plotSampleCounter);
}

// ---- The collection update ----------------------------------------------------------------

void XOPCUpdates::RaiseBatchEvents()
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    if (!c)
        return;
    // The mode is read from MCollector each tick, so a mode set by XOPCSavedProperties::Read or
    // elsewhere applies from the next tick.
    switch (MCollector::GetCollectionMode()) {
    case cmItem: {
        // The items with something to raise are gathered first, so that a
        // host that changes the configuration from its handler cannot pull
        // the collections from under the loop.
        std::vector<std::shared_ptr<cOPCItem>> due;
        step([&] {
            for (auto& server : c->Servers())
                for (auto& group : server.value->GetOPCServerGroupCollection())
                    for (auto& item : group.value->GetOPCGroupItemsCollection())
                        if (item.value->GetItemLogged() && item.value->GetItemUpdatesCount() > 0)
                            due.push_back(item.value);
        });
        for (const auto& item : due) {
            step([&] {
                // The count is read again, since a handler for an earlier item may already have
                // taken this item's updates; zero or less raises nothing.
                const int32_t n = item->GetItemUpdatesCount();
                if (n <= 0)
                    return;
                OleArray<Variant> values;
                OleArray<double> dateTimes;
                OleArray<int32_t> qualities;
                item->GetAllItemUpdates(values, dateTimes, qualities);
                // n is the count read before GetAllItemUpdates emptied the item, and it is what
                // the event reports.
                emit m_control.BatchItemUpdate(toQ(item->GetItemID()), n, values, dateTimes, qualities);
            });
        }
        break;
    }
    case cmAll:
        step([&] {
            const int32_t n = MCollector::AllUpdatesCount();
            if (n <= 0)
                return;
            // Taken out of the member while the handlers run: a batch raised
            // from inside one of them takes into fresh arrays instead of
            // writing over the ones being handled.
            AllBatch batch = std::exchange(m_allBatch, AllBatch());
            MCollector::TakeAllUpdates(batch.aliases, batch.itemIds, batch.values, batch.dateTimes,
                                       batch.qualities);
            emit m_control.BatchAllUpdates(n, batch.aliases, batch.itemIds, batch.values, batch.dateTimes,
                                           batch.qualities);
            // The arrays go back into the member after the handlers, to be taken again on the next
            // tick.
            m_allBatch = std::move(batch);
        });
        break;
    // Other modes, cmNone among them, raise no batch events.
    default: break;
    }
}

// ---- The state watch --------------------------------------------------------------------------

void XOPCUpdates::CheckServerState()
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    if (!c || !c->SelectedOPCServer)
        return;
    const std::shared_ptr<cOPCServer> server = c->SelectedOPCServer;
    // The last state is the fallback, so a query that throws counts as no change and raises
    // nothing.
    int32_t state = m_lastServerState;
    step([&] {
        state = MGlobal::GetServerStateCode(server.get());
        if (state != m_lastServerState) {
            const std::string message = OPCText::ServerStateMessage(state);
            // A message is raised only when the state differs from the last one, and only when the
            // state has non-empty text.
            if (!message.empty())
                emit m_control.OPCError(toQ(message));
        }
    });
    m_lastServerState = state;
    // Queued messages are taken on every tick; when the log is hidden they are taken but not
    // shown.
    const std::vector<std::string> waiting = PendingMessages::TakeAll();
    if (m_control.Views().LogVisible()) {
        for (const std::string& line : waiting)
            m_control.Views().AddLogLine(toQ(line));
    }
    PendingMessages::Clear();
}

}  // namespace tagwell
