#include "controls/xopc/XOPCCommands.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "controls/xopc/XOPC.h"
#include "controls/xopc/XOPCItemListModel.h"
#include "controls/xopc/XOPCViews.h"
#include "controls/xopc/cCollector.h"
#include "core/cOPCGroup.h"
#include "core/cOPCItem.h"
#include "dialogs/frmOPCItemPlot.h"
#include "platform/qt/DialogRunner.h"

namespace tagwell {

void XOPCCommands::About()
{
    try {
        QDialog box(&m_control);
        box.setObjectName("frmAbout");
        box.setWindowTitle("About XOPC");
        auto* layout = new QVBoxLayout(&box);
        auto* text = new QLabel(
            "XOPC\nA control that is used to configure, collect and display OPC data in "
            "multiple OPC Groups on multiple OPC Servers.",
            &box);
        text->setWordWrap(true);
        layout->addWidget(text);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
        layout->addWidget(buttons);
        DialogRunner::exec(box);
    } catch (...) {
    }
}

bool XOPCCommands::OpenItemPlot()
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    if (!c || !c->SelectedOPCItem || m_plot)
        return false;
    m_control.Views().SetTreeEnabled(false);
    auto* plot = new frmOPCItemPlot(&m_control);
    QObject::connect(plot, &frmOPCItemPlot::Closed, &m_control, [this, plot] { OnPlotClosed(plot); });
    m_plot = plot;
    if (!plot->Setup(c->SelectedOPCServer, c->SelectedOPCItem))
        return false;
    DialogRunner::exec(*plot);
    return true;
}

frmOPCItemPlot* XOPCCommands::ItemPlot() const { return m_plot.data(); }

void XOPCCommands::OnPlotClosed(frmOPCItemPlot* plot)
{
    m_control.Views().SetTreeEnabled(true);
    if (m_plot == plot)
        m_plot = nullptr;
    plot->deleteLater();
}

void XOPCCommands::DropPlot()
{
    if (frmOPCItemPlot* plot = m_plot.data()) {
        QObject::disconnect(plot, nullptr, &m_control, nullptr);
        delete plot;
    }
}

void XOPCCommands::OnRowCheckChanged(int row, bool checked)
{
    const std::shared_ptr<cCollector> c = m_control.CollectorRef();
    if (!c || !c->SelectedOPCGroup)
        return;
    c->SelectedOPCItem = cCollector::ItemOfKey(*c->SelectedOPCGroup,
                                               m_control.Views().ListModel().RowKey(row).toStdString());
    if (c->SelectedOPCItem)
        c->SelectedOPCItem->SetItemLogged(checked);
}

}  // namespace tagwell
