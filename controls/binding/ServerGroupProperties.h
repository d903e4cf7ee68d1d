#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <functional>

#include "platform/qt/ControlSelection.h"

class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace tagwell {

class XOPCGroup;
class frmSelectOPCServer;

// The "OPC Server And Group" property page of the binding control: the
// server (node and ProgID, typed or picked with the server selection
// dialog), the group's update rate and dead band, and how the control
// connects (AutoConnect, its time-out, the update events).
//
// The page shows the first selected control's settings; Apply writes them
// back, in this order: ServerNode, DeadBand, UpdateRate, ServerProgID,
// AutoConnect, Timeout, ReceiveGroupUpdateEvents, ReceiveItemUpdateEvents.
// A box that does not hold a number of its kind stops there: a message box
// names it, the settings before it are written, those from it on are not,
// and the page stays changed. Every edit and click marks the page changed.
class ServerGroupProperties : public QDialog {
    Q_OBJECT
    Q_CLASSINFO("ClassId", "4f1d7c20-96ab-4e3b-8a5c-b2e07d913f64")
    Q_CLASSINFO("InterfaceId", "a85e2b19-3d64-4c07-9f1e-60c4b7a2d853")

public:
    static constexpr const char* Caption = "OPC Server And Group";
    // The page, twips; the host's buttons come below it.
    static constexpr int PageWidth = 5715;
    static constexpr int PageHeight = 3000;

    explicit ServerGroupProperties(QWidget* parent = nullptr);
    ~ServerGroupProperties() override;

    void SetSelectedControls(const QList<XOPCGroup*>& controls);
    QList<XOPCGroup*> SelectedControls() const;
    // False when there is no control or a box does not convert.
    bool ApplyChanges();
    bool Changed() const { return m_changed; }

    // Opens the server selection dialog; the server chosen goes into the
    // ProgID box, its node into the node box.
    void BrowseServers();

signals:
    void ChangedStateChanged(bool changed);

private:
    void BuildControls();
    QLineEdit* AddTextBox(QGroupBox* frame, int frameWidth, const char* name, const char* label, int row);
    QCheckBox* AddCheckBox(QGroupBox* frame, int frameWidth, const char* caption, int row);
    void ReadFromControl(const XOPCGroup& control);
    bool WriteToControl(XOPCGroup& control);
    bool ConvertOrReport(const QLineEdit* box, const char* label, const std::function<void(const QString&)>& store);
    void OnServerChosen(const QString& server, const QString& node);
    void ReleaseBrowser();
    void SetChanged(bool changed);
    void OnButton(QPushButton* button);
    XOPCGroup* FirstControl() const;

    QGroupBox* m_fraGroup = nullptr;
    QLineEdit* m_txtUpdateRate = nullptr;
    QLineEdit* m_txtDeadband = nullptr;
    QLineEdit* m_txtTimeout = nullptr;
    QCheckBox* m_chkReceiveItemUpdateEvents = nullptr;
    QCheckBox* m_chkReceiveGroupUpdateEvents = nullptr;
    QCheckBox* m_chkAutoConnect = nullptr;
    QGroupBox* m_fraServer = nullptr;
    QLineEdit* m_txtServerNode = nullptr;
    QLineEdit* m_txtServerProgID = nullptr;
    QPushButton* m_cmdBrowseServers = nullptr;
    QDialogButtonBox* m_buttons = nullptr;

    ControlSelection<XOPCGroup> m_controls;
    QPointer<frmSelectOPCServer> m_selector;
    bool m_changed = false;
    int m_showing = 0;
};

}  // namespace tagwell
