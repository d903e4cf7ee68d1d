#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tagwell {

// "New OPC Group": the settings of a group to add. "Add Group" raises
// AddGroup with the name (empty: the server names the group), the update
// rate as typed, the dead band, and the active and subscribed states, then
// unloads the dialog; "Cancel", Escape and the window's close button only
// unload it. Unloading raises Abort, once (an opener that handled AddGroup
// has let go of the dialog by then).
//
// The update rate must be a complete whole number of milliseconds from 0 to
// 2147483647 and the dead band a complete number from 0 to 100: otherwise a
// message box names the box, nothing is raised and the dialog stays open.
//
// Delete it with deleteLater() from the handler of AddGroup or Abort.
class frmAddOPCGroup : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "New OPC Group";
    static constexpr int FormWidth = 5070;  // twips
    static constexpr int FormHeight = 3555;
    static constexpr int GroupNameLength = 30;

    explicit frmAddOPCGroup(QWidget* owner = nullptr);

    // What "Add Group" does; false when a box is refused.
    bool AddGroupClicked();
    bool Unloaded() const { return m_unloaded; }

    void done(int result) override;

signals:
    void AddGroup(const QString& GroupName, const QString& UpdateRate, float DeadBand, bool ActiveState,
                  bool SubscribedState);
    void Abort();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool Refuse(const QLineEdit* box, const char* what);

    QLineEdit* m_groupName = nullptr;
    QLineEdit* m_updateRate = nullptr;
    QLineEdit* m_deadBand = nullptr;
    QCheckBox* m_chkActiveState = nullptr;
    QCheckBox* m_chkSubscribed = nullptr;
    QPushButton* m_addGroup = nullptr;
    QPushButton* m_abortAdd = nullptr;
    bool m_unloaded = false;
};

}  // namespace tagwell
