/*
 * Shows what one OPC server reports about itself, either through a server object the opener passes
 * or through a connection the dialog opens itself. Setup records the node and server names and
 * drops any earlier own connection. It then takes the passed server or connects a new one, and
 * calls ShowServer, which fills each box separately so that one failing read leaves the others.
 * CheckOffline repeats Setup without a server, which forces an own connection, and enables Close.
 * done disconnects an own connection, never the opener's, and raises Closed once.
 */
#include "dialogs/frmOPCServerProperties.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

#include "core/MCollector.h"
#include "core/OPCText.h"
#include "core/cOPCServer.h"
#include "graph/Twips.h"
#include "platform/OleDate.h"
#include "platform/ValueText.h"

namespace tagwell {

namespace {

QString toQ(const std::string& text) { return QString::fromStdString(text); }

QLineEdit* addBox(QWidget* parent, QFormLayout* form, const char* name, const char* label, bool readOnly = true)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setReadOnly(readOnly);
    form->addRow(QString::fromLatin1(label), box);
    return box;
}

void addBar(QWidget* parent, QFormLayout* form)
{
    auto* bar = new QFrame(parent);
    bar->setFrameShape(QFrame::HLine);
    bar->setFrameShadow(QFrame::Sunken);
    form->addRow(bar);
}

// A time as the boxes show it, or empty when the server could not tell.
template <class Read>
QString timeText(Read read)
{
    // The read fills when and returns whether it succeeded; false gives an empty box.
    double when = 0;
    return read(when) ? toQ(OleDate::toText(when)) : QString();
}

template <class Read>
QString numberText(Read read)
{
    // The same pattern, used for the 16-bit version and build numbers.
    int16_t number = 0;
    return read(number) ? toQ(ValueText::plain(number)) : QString();
}

}  // namespace

frmOPCServerProperties::frmOPCServerProperties(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmOPCServerProperties"));
    setWindowTitle(QString::fromLatin1(Caption));
    // A fixed tool window without a control box.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    BuildControls();
}

void frmOPCServerProperties::BuildControls()
{
    auto* form = new QFormLayout;
    m_txtNode = addBox(this, form, "txtNode", "Node:");
    m_progId = addBox(this, form, "ProgID", "ProgID from Server:");
    // The two class ID boxes are left editable; all the other boxes are read-only.
    m_txtCLSID = addBox(this, form, "txtCLSID", "CLSID (GUID):", false);
    m_txtFullProgID = addBox(this, form, "txtFullProgID", "ProgID from CLSID:", false);
    m_vendor = addBox(this, form, "Vendor", "Vendor:");
    addBar(this, form);
    m_startTime = addBox(this, form, "StartTime", "Start Time:");
    m_lastUpdate = addBox(this, form, "LastUpdate", "Last Update Time:");
    m_currentTime = addBox(this, form, "CurrentTime", "Current Time:");
    m_majorVersion = addBox(this, form, "MajorVersion", "Major Version:");
    m_minorVersion = addBox(this, form, "MinorVersion", "Minor Version:");
    m_buildNumber = addBox(this, form, "BuildNumber", "Build Number:");
    addBar(this, form);
    m_serverState = addBox(this, form, "ServerState", "Server State:");

    m_cmdRefresh = new QPushButton(QStringLiteral("Check Offline"), this);
    m_cmdRefresh->setObjectName(QStringLiteral("cmdRefresh"));
    m_cmdRefresh->setAutoDefault(false);
    connect(m_cmdRefresh, &QPushButton::clicked, this, [this] { CheckOffline(); });
    m_okButton = new QPushButton(QStringLiteral("Close"), this);
    m_okButton->setObjectName(QStringLiteral("OkButton"));
    m_okButton->setAutoDefault(false);
    // Close starts disabled; only CheckOffline enables it.
    m_okButton->setEnabled(false);
    connect(m_okButton, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cmdRefresh);
    buttons->addWidget(m_okButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumSize(twips::toPixels(FormWidth), twips::toPixels(FormHeight));
}

void frmOPCServerProperties::Setup(const QString& NodeName, const QString& ServerName,
                                   std::shared_ptr<cOPCServer> server)
{
    m_nodeName = NodeName;
    m_serverName = ServerName;
    m_txtNode->setText(NodeName);
    // Disconnects a connection the dialog opened earlier before m_server is replaced; a server the
    // opener passed is only released.
    DropOwnConnection();
    if (server) {
        m_server = std::move(server);
    } else {
        auto own = std::make_shared<cOPCServer>();
        // The fixed index 99 sets both the key and the index this connection is opened under.
        const std::string key = "Server" + ValueText::signedField(OwnServerIndex);
        try {
            // A failed connect is ignored: the object is still kept and shown, and its reads then
            // fail box by box.
            own->ConnectOPCServer(ServerName.toStdString(), key, OwnServerIndex, NodeName.toStdString());
        } catch (...) {
        }
        m_server = std::move(own);
        // Set even when connecting threw, so DropOwnConnection still calls DisconnectOPCServer
        // later.
        m_ownsConnection = true;
    }
    ShowServer();
}

// Every box on its own: what cannot be read (the call fails or throws)
// empties its box; the vendor then reads "No Vendor".
void frmOPCServerProperties::ShowServer()
{
    cOPCServer& s = *m_server;
    // read() either returns the text or throws; a throw puts unread in the box, which is empty
    // unless given.
    const auto show = [](QLineEdit* box, auto&& read, const QString& unread = QString()) {
        try {
            box->setText(read());
        } catch (...) {
            box->setText(unread);
        }
    };
    show(m_progId, [&] { return toQ(s.GetServerNameFromServer()); });
    show(
        m_vendor,
        [&] {
            std::string vendor;
            // NoVendorText also stands when GetVendorInfo returns false, not only when it throws.
            return s.GetVendorInfo(vendor) ? toQ(vendor) : QString::fromLatin1(NoVendorText);
        },
        QString::fromLatin1(NoVendorText));
    show(m_startTime, [&] { return timeText([&](double& t) { return s.GetStartTime(t); }); });
    show(m_currentTime, [&] { return timeText([&](double& t) { return s.GetCurrentTime(t); }); });
    show(m_lastUpdate, [&] { return timeText([&](double& t) { return s.GetLastUpdateTime(t); }); });
    // A state outside the known ones leaves the box as it was.
    show(m_serverState, [&] {
        int32_t state = 0;
        if (!s.GetServerState(state))
            return QString();
        const std::optional<std::string> text = OPCText::ServerStateText(state);
        // A false GetServerState empties the box, while a state that ServerStateText has no text
        // for keeps the current one.
        return text ? toQ(*text) : m_serverState->text();
    });
    show(m_majorVersion, [&] { return numberText([&](int16_t& n) { return s.GetMajorVersion(n); }); });
    show(m_minorVersion, [&] { return numberText([&](int16_t& n) { return s.GetMinorVersion(n); }); });
    show(m_buildNumber, [&] { return numberText([&](int16_t& n) { return s.GetBuildNumber(n); }); });
    // A throw here leaves both class ID boxes as they were.
    try {
        // This must run after m_progId is filled, because the lookup uses the ProgID the server
        // just reported, or an empty one if that read failed.
        if (s.GetOPCServerIsLocal()) {
            std::string classId, fullProgId;
            MCollector::LookupClassIds(m_progId->text().toStdString(), classId, fullProgId);
            m_txtCLSID->setText(toQ(classId));
            m_txtFullProgID->setText(toQ(fullProgId));
        } else {
            m_txtCLSID->setText(QString::fromLatin1(RemoteClassIdText));
            m_txtFullProgID->setText(QString::fromLatin1(RemoteClassIdText));
        }
    } catch (...) {
    }
}

void frmOPCServerProperties::CheckOffline()
{
    // Always makes an own connection, replacing any previous one of the dialog's.
    Setup(m_nodeName, m_serverName, nullptr);
    m_okButton->setEnabled(true);
}

void frmOPCServerProperties::DropOwnConnection()
{
    if (m_ownsConnection && m_server) {
        try {
            // Only a connection this dialog made is disconnected, and a failure to disconnect is
            // dropped.
            m_server->DisconnectOPCServer(std::string());
        } catch (...) {
        }
    }
    // Released in both cases, so Server() returns null afterwards and OwnsConnection() returns
    // false.
    m_server.reset();
    m_ownsConnection = false;
}

void frmOPCServerProperties::done(int result)
{
    if (!m_unloaded) {
        m_unloaded = true;
        // Disconnects before Closed, so the handler can delete the dialog with no own connection
        // left open.
        DropOwnConnection();
        hide();
        emit Closed();
    }
    QDialog::done(result);
}

}  // namespace tagwell
