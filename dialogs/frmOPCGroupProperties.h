#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tagwell {

// "Group Properties": a group's name (read-only), update rate, dead band,
// time bias, active and subscribed states. Changed values go to the opener
// as events when the user applies them (Apply, or Enter anywhere in the
// dialog); the opener sets them on its group.
//
// A box or check box counts as changed once its value changed, however that
// happened (typing, pasting, the keyboard or the mouse); each change enables
// Apply. Apply raises, for each setting changed since Setup, in this order:
// DeadbandChanged, UpdateRateChanged, TimeBiasChanged, ActiveStateChanged,
// SubscribedStateChanged, with the current contents; the settings stay
// marked, so a later Apply raises them again. A box whose text is not a
// complete number of its range (update rate: 32-bit whole milliseconds;
// dead band: 0 to 100 percent; time bias: -1440 to 1440 minutes) stops the
// Apply before anything is raised, and a message box names the box.
//
// Close, Escape and the window's close button unload the dialog; unloading
// raises Closed, once. Delete it with deleteLater() in the Closed handler.
class frmOPCGroupProperties : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Group Properties";
    static constexpr int FormWidth = 4995;  // twips
    static constexpr int FormHeight = 2925;
    // Ranges the boxes accept (the rate and dead band: NumberEntry), and
    // their lengths.
    static constexpr int MinimumTimeBias = -1440;  // minutes: a whole day either way
    static constexpr int MaximumTimeBias = 1440;
    static constexpr int DeadbandLength = 16;
    static constexpr int TimeBiasLength = 5;

    explicit frmOPCGroupProperties(QWidget* owner = nullptr);

    void Setup(const QString& GroupName, qint32 UpdateRate, float DeadBand, qint32 TimeBias,
               bool ActiveState, bool Subscribed);
    // Raises the changed settings; false when a box does not hold a number
    // of its range (nothing raised).
    bool ApplyChanges();
    bool Unloaded() const { return m_unloaded; }

    void done(int result) override;

signals:
    void Closed();
    void UpdateRateChanged(qint32 NewUpdateRate);
    void DeadbandChanged(float NewDeadband);
    void ActiveStateChanged(bool NewActiveState);
    void SubscribedStateChanged(bool NewSubscribedState);
    void TimeBiasChanged(qint32 NewTimeBias);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum Setting { UpdateRate, Deadband, TimeBias, Active, Subscribed, SettingCount };

    void BuildControls();
    void MarkChanged(Setting setting);
    bool Refuse(const QLineEdit* box, const char* what);

    QLineEdit* m_txtGroupName = nullptr;
    QLineEdit* m_txtUpdateRate = nullptr;
    QLineEdit* m_txtDeadband = nullptr;
    QLineEdit* m_txtTimeBias = nullptr;
    QCheckBox* m_chkActiveState = nullptr;
    QCheckBox* m_chkSubscribed = nullptr;
    QPushButton* m_cmdApply = nullptr;
    QPushButton* m_cmdClose = nullptr;
    bool m_changed[SettingCount] = {};
    bool m_filling = false;
    bool m_unloaded = false;
};

}  // namespace tagwell
