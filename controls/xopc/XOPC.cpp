/*
 * Implements the XOPC control as a thin widget that hands every method and owner callback to one
 * of five parts, each built with a reference back to the control: views, configuration,
 * configuration files, updates and commands. The control itself holds the shared cCollector, the
 * values behind its properties and the watch on its host window. StartUp runs from the
 * constructor, resets collection state and builds the views, menus, timer and root node. TearDown
 * runs at most once, from the destructor or when the host window closes or is destroyed. Most
 * property setters announce the change through propertyChanged.
 */
#include "controls/xopc/XOPC.h"

#include <QApplication>
#include <QCloseEvent>
#include <QResizeEvent>
#include <algorithm>
#include <utility>

#include "controls/xopc/XOPCCommands.h"
#include "controls/xopc/XOPCConfigFiles.h"
#include "controls/xopc/XOPCConfiguration.h"
#include "controls/xopc/XOPCSavedProperties.h"
#include "controls/xopc/XOPCSupport.h"
#include "controls/xopc/XOPCUpdates.h"
#include "controls/xopc/XOPCViews.h"
#include "controls/xopc/cCollector.h"
#include "core/MCollector.h"
#include "core/PendingMessages.h"
#include "graph/Twips.h"
#include "platform/ComError.h"
#include "platform/Services.h"
#include "timer/CPacetick.h"
#include "timer/PacetickError.h"

namespace tagwell {

using namespace xopc;

namespace {

const char* const StartUpFailureMessage =
    "XOPC could not initialise corrrectly. Check ActiveX components registration. Error number ";

// A function-local static, so one factory is shared by every XOPC; while it is empty, MakeTimer
// falls back to CPacetick::create().
XOPC::TimerFactory& timerFactory()
{
    static XOPC::TimerFactory factory;
    return factory;
}

void registerMetaTypes()
{
    // The lambda runs once per process, on first construction, and registers the types that Qt
    // must know to carry them in queued signals and QVariant values.
    static const bool registered = [] {
        qRegisterMetaType<tagwell::Variant>();
        qRegisterMetaType<tagwell::OleArray<tagwell::Variant>>();
        qRegisterMetaType<tagwell::OleArray<double>>();
        qRegisterMetaType<tagwell::OleArray<qint32>>();
        qRegisterMetaType<tagwell::OleArray<std::string>>();
        return true;
    }();
    (void)registered;
}

void reportStartUpFailure(int32_t number, const std::string& description)
{
    Services::messageBox().show(StartUpFailureMessage + std::to_string(number) + ", " + description,
                                msgbox::OKOnly, "");
}

}  // namespace

// ---- Construction and start-up ---------------------------------------------

XOPC::XOPC(QWidget* parent)
    : QWidget(parent),
      m_views(std::make_unique<XOPCViews>(*this)),
      m_configuration(std::make_unique<XOPCConfiguration>(*this)),
      m_configFiles(std::make_unique<XOPCConfigFiles>(*this)),
      m_updates(std::make_unique<XOPCUpdates>(*this)),
      m_commands(std::make_unique<XOPCCommands>(*this))
{
    registerMetaTypes();
    StartUp();
}

XOPC::~XOPC()
{
    // The plot is dropped before TearDown releases the timer and the collector.
    m_commands->DropPlot();
    TearDown();
    // The parts go before the child widgets: nothing a child signals while
    // it is deleted may reach them.
    for (QObject* child : findChildren<QObject*>())
        disconnect(child, nullptr, this, nullptr);
}

void XOPC::setTimerFactory(TimerFactory factory) { timerFactory() = std::move(factory); }

std::shared_ptr<CPacetick> XOPC::MakeTimer() const
{
    // The factory is checked on each call, so a factory set later, even for controls already
    // built, applies to the timers made after that.
    return timerFactory() ? timerFactory()() : CPacetick::create();
}

void XOPC::StartUp()
{
    try {
        // Collection is switched off first, and the global updates and pending messages are
        // cleared further down, so a new control starts with no collection running and nothing
        // pending.
        MCollector::SetCollectionActive(false);
        setMinimumSize(twips::toPixels(XOPCLayout::MinimumWidth), twips::toPixels(XOPCLayout::MinimumHeight));
        m_views->Build();
        m_commands->BuildMenus();
        m_views->SetLastFirstVisibleRow(-1);
        m_updates->CreateTimer();
        m_views->AddRootNode();
        // A fresh collector with the default display interval, server index 0 and no items;
        // GlobalItemCount and CurrentDisplayInterval read these values back.
        m_collector = std::make_shared<cCollector>();
        m_collector->DisplayInterval = cCollector::DefaultDisplayInterval;
        MCollector::ClearAllUpdates();
        PendingMessages::Clear();
        m_collector->ServerIndex = 0;
        m_collector->GlobalItemCount = 0;
        m_views->ApplyFont(font());
        m_views->ClearLog();
        // All three panes start visible before the first arrangement.
        m_showLog = m_showToolbar = m_showTree = true;
        ArrangeLayout();
    } catch (const ComError& e) {
        reportStartUpFailure(e.number(), e.description());
    } catch (const PacetickError& e) {
        reportStartUpFailure(e.number(), e.description());
    } catch (const std::exception& e) {
        reportStartUpFailure(errors::InternalError, e.what());
    }
}

void XOPC::TearDown()
{
    // The flag makes repeated calls return at once, since the destructor, the host's Close event
    // and its destroyed signal can all arrive for one control.
    if (m_tornDown)
        return;
    m_tornDown = true;
    // Display updates stop before the servers are removed, and the timer and collector are
    // released only after both.
    step([&] { StopDisplayUpdate(); });
    step([&] {
        if (m_collector)
            m_collector->RemoveAllServers();
    });
    m_updates->DropTimer();
    // After this m_collector is null, so GlobalItemCount returns 0 and CurrentDisplayInterval
    // returns the default.
    m_collector.reset();
    StopWatchingHostWindow();
}

// ---- Methods: each is carried out by the part of the control it concerns ----

qint16 XOPC::AddNewServer(const QString& ProgID, const QString& Node)
{
    // AddServerCore may rewrite the node through its reference; this overload discards the
    // rewritten value, and the next one returns it in Node.
    std::string node = toStd(Node);
    return m_configuration->AddServerCore(toStd(ProgID), node);
}

qint16 XOPC::AddNewServer(const QString& ProgID, QString& Node)
{
    std::string node = toStd(Node);
    const qint16 serverId = m_configuration->AddServerCore(toStd(ProgID), node);
    Node = toQ(node);
    return serverId;
}

QString XOPC::AddNewGroup(const QString& GroupName, qint32 UpdateRate, float DeadBand,
                          bool ActiveState, bool Subscribed, qint16 ServerID)
{
    return m_configuration->AddNewGroup(GroupName, UpdateRate, DeadBand, ActiveState, Subscribed, ServerID);
}

QString XOPC::AddNewItem(qint16 ServerID, const QString& GroupKey, const QString& ItemID,
                         qint16 DataTypeSelected, bool ActiveState, const QString& Alias,
                         const QString& CustomTag1, const QString& CustomTag2)
{
    return m_configuration->AddNewItem(ServerID, GroupKey, ItemID, DataTypeSelected, ActiveState, Alias,
                                       CustomTag1, CustomTag2);
}

bool XOPC::StartDisplayUpdate(qint32 Interval) { return m_updates->StartDisplayUpdate(Interval); }
bool XOPC::StartCollectionUpdates() { return m_updates->StartCollectionUpdates(); }
void XOPC::StopDisplayUpdate() { m_updates->StopDisplayUpdate(); }
void XOPC::StopCollectionUpdates() { m_updates->StopCollectionUpdates(); }
void XOPC::DisconnectAll() { m_configuration->DisconnectAll(); }
bool XOPC::LoadConfig(const QString& Path) { return m_configFiles->LoadConfig(Path); }
bool XOPC::WriteConfig(const QString& Name, const QString& Path) { return m_configFiles->WriteConfig(Name, Path); }

qint32 XOPC::RefreshGroupAsync(qint32 Source, qint32 TransactionID)
{
    return m_configuration->RefreshGroupAsync(Source, TransactionID);
}

bool XOPC::WriteItem(qint32 ServerIndex, const QString& GroupKey, const QString& ItemKey, const Variant& Value)
{
    return m_configuration->WriteItem(ServerIndex, GroupKey, ItemKey, Value);
}

bool XOPC::WriteGroupSynchronous(qint32 ServerIndex, const QString& GroupKey,
                                 const OleArray<std::string>& ItemIDsOrKeys, const OleArray<Variant>& Values)
{
    // A copy, because WriteGroup takes the keys by non-const reference; the null transaction
    // pointer marks this write as synchronous, as against the asynchronous one below.
    OleArray<std::string> keys = ItemIDsOrKeys;
    return m_configuration->WriteGroup(ServerIndex, GroupKey, keys, Values, nullptr);
}

bool XOPC::WriteGroupAsynchronous(qint32 ServerIndex, const QString& GroupKey,
                                  OleArray<std::string>& ItemIDsOrKeys, const OleArray<Variant>& Values,
                                  qint32 TransactionID)
{
    return m_configuration->WriteGroup(ServerIndex, GroupKey, ItemIDsOrKeys, Values, &TransactionID);
}

void XOPC::About() { m_commands->About(); }

// ---- Owner callbacks ------------------------------------------------------------------

void XOPC::Shutdown(const std::string& ServerKey, const std::string& Reason)
{
    m_configuration->Shutdown(ServerKey, Reason);
}

void XOPC::OPCServerError(const std::string& ServerError) { m_configuration->OPCServerError(ServerError); }

void XOPC::ServerConnectionStateChanged(const std::string& ServerKey, int32_t State,
                                        const std::string& Reason)
{
    m_configuration->ServerConnectionStateChanged(ServerKey, State, Reason);
}

void XOPC::Update(const std::string& GroupKey, int32_t TransactionID, int32_t NumItems,
                  const OleArray<int32_t>& /*ClientHandles*/, const OleArray<Variant>& ItemValues,
                  const OleArray<int32_t>& Qualities, const OleArray<double>& TimeStamps,
                  const OleArray<std::string>& ItemIDs)
{
    // ClientHandles is not forwarded to the configuration part.
    m_configuration->Update(GroupKey, TransactionID, NumItems, ItemValues, Qualities, TimeStamps, ItemIDs);
}

void XOPC::OPCGroupError(const std::string& GroupError) { m_configuration->OPCGroupError(GroupError); }

void XOPC::AsyncWriteComplete(int32_t TransactionID) { m_configuration->AsyncWriteComplete(TransactionID); }

void XOPC::OPCItemUpdate(const std::string& Alias, const std::string& ItemID, const Variant& Value,
                         double TimeDate, int32_t Quality)
{
    m_configuration->OPCItemUpdate(Alias, ItemID, Value, TimeDate, Quality);
}

void XOPC::OPCItemError(const std::string& ItemError) { m_configuration->OPCItemError(ItemError); }

// ---- Operations behind the methods, the timer and the commands ----------------

void XOPC::ShowGroupItems() { m_views->ShowGroupItems(); }
void XOPC::ArrangeLayout() { m_views->ArrangeLayout(); }
void XOPC::RefreshItemList() { m_updates->RefreshItemList(); }
void XOPC::RaiseBatchEvents() { m_updates->RaiseBatchEvents(); }
void XOPC::CheckServerState() { m_updates->CheckServerState(); }
bool XOPC::StartStateWatch() { return m_updates->StartStateWatch(); }
bool XOPC::OpenItemPlot() { return m_commands->OpenItemPlot(); }

// ---- Inspection -----------------------------------------------------------------

std::shared_ptr<CPacetick> XOPC::Timer() const { return m_updates->Timer(); }
XOPCItemListModel* XOPC::ItemListModel() const { return &m_views->ListModel(); }
frmOPCItemPlot* XOPC::ItemPlot() const { return m_commands->ItemPlot(); }
int32_t XOPC::PlotSampleCounter() const { return m_updates->PlotSampleCounter(); }
QStringList XOPC::LogLines() const { return m_views->LogLines(); }
QString XOPC::Title() const { return m_views->Title(); }
const XOPCLayout& XOPC::CurrentLayout() const { return m_views->CurrentLayout(); }

// ---- For the parts of the control ---------------------------------------------------

int32_t XOPC::GlobalItemCount() const { return m_collector ? m_collector->GlobalItemCount : 0; }

// Without a collector, because start-up failed early or TearDown ran, the default interval is
// returned.
int32_t XOPC::CurrentDisplayInterval() const
{
    return m_collector ? m_collector->DisplayInterval : cCollector::DefaultDisplayInterval;
}

void XOPC::ReplaceCollector(std::shared_ptr<cCollector> collector) { m_collector = std::move(collector); }

// Stores the interval without emitting propertyChanged, unlike setCollectInterval.
void XOPC::StoreCollectInterval(qint32 value) { m_collectInterval = value; }

// ---- Properties ----------------------------------------------------------------------

XOPC::CollectionMode XOPC::CollectMode() const { return CollectionMode(MCollector::GetCollectionMode()); }

// The mode is kept by MCollector, not by the control, and CollectMode reads it back from there.
void XOPC::setCollectMode(CollectionMode value)
{
    MCollector::SetCollectionMode(::tagwell::CollectionMode(value));
    MarkChanged("CollectMode");
}

void XOPC::setShowLog(bool value)
{
    m_showLog = value;
    // The Show setters rearrange the layout but emit no propertyChanged.
    step([&] { ArrangeLayout(); });
}

void XOPC::setShowTree(bool value)
{
    m_showTree = value;
    step([&] { ArrangeLayout(); });
}

void XOPC::setShowToolbar(bool value)
{
    m_showToolbar = value;
    step([&] { ArrangeLayout(); });
}

QFont XOPC::Font() const { return m_views->Font(); }

void XOPC::setControlFont(const QFont& font)
{
    m_views->ApplyFont(font);
    MarkChanged("Font");
}

void XOPC::setReceiveItemUpdateEvents(bool value)
{
    m_receiveItemUpdateEvents = value;
    MarkChanged("ReceiveItemUpdateEvents");
}

void XOPC::setReceiveGroupUpdateEvents(bool value)
{
    m_receiveGroupUpdateEvents = value;
    MarkChanged("ReceiveGroupUpdateEvents");
}

void XOPC::setCollectInterval(qint32 value)
{
    m_collectInterval = value;
    MarkChanged("CollectInterval");
}

void XOPC::setShowItemQualityAsText(bool value)
{
    m_showItemQualityAsText = value;
    MarkChanged("ShowItemQualityAsText");
}

void XOPC::setAllowEdit(bool value)
{
    m_allowEdit = value;
    MarkChanged("AllowEdit");
}

void XOPC::setCustomTag1Caption(const QString& value)
{
    m_customTag1Caption = value;
    MarkChanged("CustomTag1Caption");
}

void XOPC::setCustomTag2Caption(const QString& value)
{
    m_customTag2Caption = value;
    MarkChanged("CustomTag2Caption");
}

void XOPC::setTimeout(float value)
{
    m_timeout = value;
    MarkChanged("Timeout");
}

void XOPC::setAutoReconnect(bool value)
{
    m_autoReconnect = value;
    // Unlike the other setters, this one also applies the value to the configuration part at once.
    m_configuration->ApplyAutoReconnect(value);
    MarkChanged("AutoReconnect");
}

// The names are ASCII literals, so Latin-1 conversion gives the same text.
void XOPC::MarkChanged(const char* name) { emit propertyChanged(QString::fromLatin1(name)); }

QFont XOPC::AmbientFont() const
{
    // Without a parent, the application-wide font is used.
    return parentWidget() ? parentWidget()->font() : QApplication::font();
}

void XOPC::InitProperties() { XOPCSavedProperties::Init(*this); }
void XOPC::ReadProperties(PropertyBag& bag) { XOPCSavedProperties::Read(*this, bag); }
void XOPC::WriteProperties(PropertyBag& bag) const { XOPCSavedProperties::Write(*this, bag); }

// ---- Widget events and the host window ------------------------------------------------

void XOPC::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int minimumWidth = twips::toPixels(XOPCLayout::MinimumWidth);
    const int minimumHeight = twips::toPixels(XOPCLayout::MinimumHeight);
    // A size below the minimum is answered by resizing up and returning; that resize raises
    // another resizeEvent, which does the arranging. If the minimum were 400 by 300 pixels, 350 by
    // 500 would become 400 by 500.
    if (width() < minimumWidth || height() < minimumHeight) {
        resize(std::max(width(), minimumWidth), std::max(height(), minimumHeight));
        return;
    }
    step([&] { ArrangeLayout(); });
}

void XOPC::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    step([&] { ArrangeLayout(); });
    // The host window is looked up again on each show and each parent change, since either can
    // place the control in a different top-level window.
    WatchHostWindow();
}

bool XOPC::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        WatchHostWindow();
    return QWidget::event(event);
}

// The window the control sits in: when it closes or is destroyed, the
// control tears itself down, once.
void XOPC::WatchHostWindow()
{
    if (m_tornDown)
        return;
    QWidget* host = window();
    // A top-level control has no host to watch, and the same host is not watched twice.
    if (host == this || host == m_hostWindow)
        return;
    // Any earlier host is released first, so at most one window carries the filter and the
    // destroyed connection.
    StopWatchingHostWindow();
    m_hostWindow = host;
    host->installEventFilter(this);
    // Stored so that StopWatchingHostWindow can cut this one connection.
    m_hostDestroyed = connect(host, &QObject::destroyed, this, [this] { TearDown(); });
}

void XOPC::StopWatchingHostWindow()
{
    if (m_hostWindow)
        m_hostWindow->removeEventFilter(this);
    disconnect(m_hostDestroyed);
    // Cleared so that a later WatchHostWindow accepts the same window again as a new host.
    m_hostWindow = nullptr;
}

bool XOPC::eventFilter(QObject* watched, QEvent* event)
{
    // Close tears the control down but is not consumed, so the window still closes.
    if (watched == m_hostWindow && event->type() == QEvent::Close)
        TearDown();
    return QWidget::eventFilter(watched, event);
}

}  // namespace tagwell
