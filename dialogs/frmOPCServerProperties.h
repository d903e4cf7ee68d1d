#pragma once

#include <QDialog>
#include <QString>
#include <memory>

class QLineEdit;
class QPushButton;

namespace tagwell {

class cOPCServer;

// "OPC Server Properties": what one server says of itself (ProgID, vendor,
// start, current and last update times, version, state) and, for a server
// on this computer, its class identifier and full ProgID.
//
// Setup shows the server the opener holds; "Check Offline" shows what a
// connection of the dialog's own reports (the server started anew if it was
// not running) and enables Close. Each box that cannot be read is emptied
// (the vendor reads "No Vendor"). Closing (Close once enabled, Escape, the
// window's close button) disconnects and drops the dialog's own connection,
// leaves a server the opener passed in connected, and raises Closed, once.
// A second "Check Offline" replaces the dialog's earlier connection.
//
// Delete it with deleteLater() in the Closed handler.
class frmOPCServerProperties : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "OPC Server Properties";
    static constexpr int FormWidth = 6960;  // twips
    static constexpr int FormHeight = 5040;
    // The dialog's own connection: "Server 99".
    static constexpr int16_t OwnServerIndex = 99;
    static constexpr const char* RemoteClassIdText = "Unknown - Check on Remote Machine";
    static constexpr const char* NoVendorText = "No Vendor";

    explicit frmOPCServerProperties(QWidget* owner = nullptr);

    // Shows the server; without one (nullptr) the dialog connects its own to
    // ServerName on NodeName ("" for this computer).
    void Setup(const QString& NodeName, const QString& ServerName, std::shared_ptr<cOPCServer> server);
    void CheckOffline();

    // The server shown, and whether the dialog connected it itself.
    std::shared_ptr<cOPCServer> Server() const { return m_server; }
    bool OwnsConnection() const { return m_ownsConnection; }
    bool Unloaded() const { return m_unloaded; }

    void done(int result) override;

signals:
    void Closed();

private:
    void BuildControls();
    void ShowServer();
    void DropOwnConnection();

    QLineEdit* m_txtNode = nullptr;
    QLineEdit* m_progId = nullptr;
    QLineEdit* m_txtCLSID = nullptr;
    QLineEdit* m_txtFullProgID = nullptr;
    QLineEdit* m_vendor = nullptr;
    QLineEdit* m_startTime = nullptr;
    QLineEdit* m_lastUpdate = nullptr;
    QLineEdit* m_currentTime = nullptr;
    QLineEdit* m_majorVersion = nullptr;
    QLineEdit* m_minorVersion = nullptr;
    QLineEdit* m_buildNumber = nullptr;
    QLineEdit* m_serverState = nullptr;
    QPushButton* m_cmdRefresh = nullptr;
    QPushButton* m_okButton = nullptr;

    QString m_nodeName;
    QString m_serverName;
    std::shared_ptr<cOPCServer> m_server;
    bool m_ownsConnection = false;
    bool m_unloaded = false;
};

}  // namespace tagwell
