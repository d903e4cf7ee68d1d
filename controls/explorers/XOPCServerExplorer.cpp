/*
 * Lists the OPC servers of a node and hands the chosen server and node to the host through the
 * ConnectServer signal. The node box's text is copied into m_currentNode through editTextChanged,
 * and the handlers read the node from there rather than from the box. The constructor must run
 * BuildControls before Initialise, which lists servers, fills the node box and sets the local
 * node. Choosing, typing or browsing a node lists its servers again. The Connect and Cancel
 * buttons only emit signals.
 */
#include "controls/explorers/XOPCServerExplorer.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <exception>
#include <optional>

#include "controls/explorers/FormParts.h"
#include "controls/explorers/NodeHistory.h"
#include "controls/explorers/frmSelectNode.h"
#include "core/MGlobal.h"
#include "dialogs/frmAbout.h"
#include "core/cMousePointer.h"
#include "core/cOPCServer.h"
#include "graph/Twips.h"
#include "platform/ComError.h"
#include "platform/Services.h"
#include "platform/ValueText.h"

namespace tagwell {

namespace {

constexpr const char* InitialisationFailure =
    "XOPCServerExplorer could not initialise correctly. Check components registration. "
    "Error number ";
constexpr const char* SelectAServer =
    "Please select an OPC Server from the list or enter a known ProgID.";

namespace layout {
constexpr TwipsRect fraServers{45, 0, 4695, 1755};
constexpr TwipsRect NodeLabel{120, 345, 1000, 255};
constexpr TwipsRect txtNode{1140, 300, 2220, 315};
constexpr TwipsRect cmdNode{3480, 270, 1110, 375};
constexpr TwipsRect ServerLabel{120, 795, 1000, 255};
constexpr TwipsRect cboServerList{1140, 750, 3450, 315};
constexpr TwipsRect cmdConnectToOPCServer{1140, 1230, 1560, 375};
constexpr TwipsRect cmdAbortConnection{3030, 1230, 1560, 375};
}  // namespace layout

QString LocalName() { return QString::fromStdString(MGlobal::GetLocalComputerName()); }

}  // namespace

XOPCServerExplorer::XOPCServerExplorer(QWidget* parent) : QWidget(parent)
{
    setObjectName("XOPCServerExplorer");
    FormParts::UseDesignFont(this);
    setFixedSize(twips::toPixels(WidthTwips), twips::toPixels(HeightTwips));
    BuildControls();
    Initialise();
}

void XOPCServerExplorer::BuildControls()
{
    m_fraServers = new QGroupBox("OPC Server Explorer", this);
    m_fraServers->setObjectName("fraServers");
    FormParts::Place(m_fraServers, layout::fraServers);

    FormParts::AddLabel(m_fraServers, "lblNode", "Node:", layout::NodeLabel);
    m_txtNode = new QComboBox(m_fraServers);
    m_txtNode->setObjectName("txtNode");
    m_txtNode->setEditable(true);
    m_txtNode->setInsertPolicy(QComboBox::NoInsert);
    // Set before the signals are connected, so m_currentNode stays empty until Initialise calls
    // SetNode; an empty node still means the local computer at connect time.
    m_txtNode->setEditText("Local");
    m_txtNode->setToolTip("Enter the node name where the OPC server is located (blank for local)");
    FormParts::Place(m_txtNode, layout::txtNode);
    m_cmdNode = FormParts::AddButton(m_fraServers, "cmdNode", "&Browse...", layout::cmdNode,
                                     "Browse network for nodes");

    FormParts::AddLabel(m_fraServers, "lblServer", "OPC Server:", layout::ServerLabel);
    m_cboServerList = new QComboBox(m_fraServers);
    m_cboServerList->setObjectName("cboServerList");
    m_cboServerList->setEditable(true);
    m_cboServerList->setInsertPolicy(QComboBox::NoInsert);
    m_cboServerList->setEditText("OPC Server List");
    // The placeholder shows whenever the edit text is empty, so an empty server list appears as
    // NoServerSelected.
    m_cboServerList->lineEdit()->setPlaceholderText(NoServerSelected);
    m_cboServerList->setToolTip(
        "Choose a server from the available dropdown list or enter a known ProgID");
    FormParts::Place(m_cboServerList, layout::cboServerList);

    m_cmdConnectToOPCServer = FormParts::AddButton(
        m_fraServers, "cmdConnectToOPCServer", "&Connect", layout::cmdConnectToOPCServer,
        "Click here to attempt a connection to the selected OPC server");
    m_cmdAbortConnection = FormParts::AddButton(
        m_fraServers, "cmdAbortConnection", "C&ancel", layout::cmdAbortConnection,
        "Click here to abort making a selection at this time");

    connect(m_txtNode, &QComboBox::editTextChanged, this, &XOPCServerExplorer::txtNode_Change);
    // Choosing a listed node and pressing Enter both lead to txtNode_Choose, which collapses the
    // pair into one listing.
    connect(m_txtNode, &QComboBox::textActivated, this, &XOPCServerExplorer::txtNode_Choose);
    connect(m_txtNode->lineEdit(), &QLineEdit::returnPressed, this,
            &XOPCServerExplorer::txtNode_Choose);
    connect(m_cmdNode, &QPushButton::clicked, this, &XOPCServerExplorer::cmdNode_Click);
    connect(m_cmdConnectToOPCServer, &QPushButton::clicked, this,
            &XOPCServerExplorer::cmdConnectToOPCServer_Click);
    connect(m_cmdAbortConnection, &QPushButton::clicked, this,
            &XOPCServerExplorer::cmdAbortConnection_Click);
}

void XOPCServerExplorer::Initialise()
{
    try {
        ListServers(QString());
        FillNodeBox();
        SetNode(LocalName());
    } catch (const ComError& failure) {
        // ComError carries its own number and description, other std::exception types are reported
        // under errors::InternalError, and anything else is dropped without a message.
        Services::messageBox().show(InitialisationFailure + ValueText::plain(failure.number()) +
                                        ", " + failure.description(),
                                    msgbox::OKOnly, "");
    } catch (const std::exception& failure) {
        Services::messageBox().show(InitialisationFailure + ValueText::plain(errors::InternalError) +
                                        ", " + failure.what(),
                                    msgbox::OKOnly, "");
    } catch (...) {
    }
}

void XOPCServerExplorer::FillNodeBox()
{
    const QString local = LocalName();
    QStringList nodes{local};
    // This computer comes first, then the remembered hosts in their order, skipping names already
    // present regardless of case: local PC1 with history pc1, Srv2, SRV2 gives PC1, Srv2.
    for (const QString& host : NodeHistory::Shared().Hosts())
        if (!nodes.contains(host, Qt::CaseInsensitive))
            nodes << host;
    const QString shown = m_txtNode->currentText();
    // Signals are blocked so that clearing and refilling do not fire editTextChanged and overwrite
    // m_currentNode; the typed text is saved and restored because clear() empties it.
    m_txtNode->blockSignals(true);
    m_txtNode->clear();
    m_txtNode->addItems(nodes);
    m_txtNode->setEditText(shown);
    m_txtNode->blockSignals(false);
}

void XOPCServerExplorer::ListServers(const QString& node)
{
    // Shows the busy pointer until the method returns, including when GetOPCServerList throws.
    cMousePointer busy;
    OleArray<std::string> servers;
    {
        // Scoped so the server object is destroyed as soon as the list is read, before the box is
        // touched; a throw here leaves the server box unchanged.
        cOPCServer server;
        std::optional<std::string> nodeName;
        if (!node.isEmpty())
            nodeName = node.toStdString();
        server.GetOPCServerList(servers, nodeName);
    }
    m_cboServerList->clear();
    for (int32_t i = servers.lbound(); i <= servers.ubound(); ++i)
        m_cboServerList->addItem(QString::fromStdString(servers[i]));
    // Selecting index 0 puts the first server in the edit text; with no servers the text is
    // cleared so the placeholder shows and a ProgID can be typed.
    if (m_cboServerList->count() > 0)
        m_cboServerList->setCurrentIndex(0);
    else
        m_cboServerList->setEditText(QString());
}

void XOPCServerExplorer::SetNode(const QString& node)
{
    m_txtNode->setEditText(node);
    m_currentNode = node;
}

QStringList XOPCServerExplorer::ListedServers() const
{
    QStringList servers;
    for (int i = 0; i < m_cboServerList->count(); ++i)
        servers << m_cboServerList->itemText(i);
    return servers;
}

void XOPCServerExplorer::About()
{
    frmAbout::Show(this);
}

// ---- Handlers -----------------------------------------------------------------

void XOPCServerExplorer::txtNode_Change(const QString& text) { m_currentNode = text; }

void XOPCServerExplorer::txtNode_Choose()
{
    // Enter on a listed name both chooses it and presses Enter: one listing.
    if (m_nodeListingPending)
        return;
    // A zero-delay timer defers the listing so both triggers of one keypress run first; the
    // pending flag makes the second trigger return early, and the flag is cleared before listing
    // so the next choice lists again.
    m_nodeListingPending = true;
    QTimer::singleShot(0, this, [this] {
        m_nodeListingPending = false;
        try {
            const QString node = m_currentNode.trimmed();
            ListServers(node.isEmpty() ? LocalName() : node);
        } catch (...) {
        }
    });
}

void XOPCServerExplorer::cmdNode_Click()
{
    try {
        QStringList known = NodeHistory::Shared().Hosts();
        // Choose returns empty on Cancel or on an empty box, and that falls back to this computer.
        const QString chosen = frmSelectNode::Choose(this, known);
        SetNode(chosen.isEmpty() ? LocalName() : chosen);
        ListServers(m_currentNode);
    } catch (...) {
    }
}

void XOPCServerExplorer::cmdConnectToOPCServer_Click()
{
    try {
        const QString server = m_cboServerList->currentText();
        // Rejects blank text and the placeholder text when it is typed literally; any other text,
        // including a ProgID not in the list, is passed on.
        if (server == NoServerSelected || server.trimmed().isEmpty()) {
            Services::messageBox().show(SelectAServer, msgbox::OKOnly, "");
            return;
        }
        QString node = m_currentNode.trimmed();
        if (node.isEmpty())
            node = LocalName();
        // Only remote nodes are remembered, compared case-insensitively: with local PC1, " srv2 "
        // is trimmed to srv2, remembered and added to the node box, while pc1 is not.
        if (node.compare(LocalName(), Qt::CaseInsensitive) != 0) {
            NodeHistory::Shared().Remember(node);
            FillNodeBox();
        }
        emit ConnectServer(server, node);
    } catch (...) {
    }
}

void XOPCServerExplorer::cmdAbortConnection_Click() { emit Abort(); }

}  // namespace tagwell
