#pragma once

#include <QList>
#include <QPointer>

namespace tagwell {

// The controls a host has selected for a property page. The page keeps them
// as guarded pointers: a control the host deletes while the page is open
// reads as null, so the page never writes to a control that is gone.
template <typename Control>
class ControlSelection {
public:
    void Set(const QList<Control*>& controls)
    {
        m_controls.clear();
        for (Control* control : controls)
            m_controls << QPointer<Control>(control);
    }

    // In the host's order; a control deleted since is null.
    QList<Control*> List() const
    {
        QList<Control*> controls;
        for (const QPointer<Control>& control : m_controls)
            controls << control.data();
        return controls;
    }

    // The control whose settings the page shows and writes; null when none
    // was selected or it was deleted.
    Control* First() const { return m_controls.isEmpty() ? nullptr : m_controls.first().data(); }

private:
    QList<QPointer<Control>> m_controls;
};

}  // namespace tagwell
