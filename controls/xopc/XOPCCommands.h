#pragma once

#include <QPointer>

namespace tagwell {

class XOPC;
class frmOPCItemPlot;

// What the user does to the data control beyond choosing in the tree: the
// row check boxes, and the commands that open dialogs (the About box, the
// real-time plot). Every dialog is shown modally through the dialog runner,
// with the tree disabled until it closes; a dialog is deleted after its
// Closed signal has returned, never inside it.
class XOPCCommands {
public:
    explicit XOPCCommands(XOPC& control) : m_control(control) {}

    void About();
    // Opens the real-time plot of the selected item. False when there is no
    // selected item or a plot is already open.
    bool OpenItemPlot();
    frmOPCItemPlot* ItemPlot() const;
    // Deletes an open plot without its Closed reaching the control (the
    // control is going).
    void DropPlot();

    // The user ticked or cleared a row: that row's item is selected and is
    // collected (logged) from now on, or no longer.
    void OnRowCheckChanged(int row, bool checked);

private:
    void OnPlotClosed(frmOPCItemPlot* plot);

    XOPC& m_control;
    QPointer<frmOPCItemPlot> m_plot;
};

}  // namespace tagwell
