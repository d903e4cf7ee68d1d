/*
 * Builds the node chooser: a list of hosts, a line edit that mirrors the list's current entry and
 * also takes typed names, and OK and Cancel buttons. Known hosts are listed first, and hosts
 * reported by NodeDiscovery are appended as they arrive. Both go through AddHost, which drops
 * empty names and names already listed regardless of case. Choose runs the dialog and reads the
 * trimmed edit text.
 */
#include "controls/explorers/frmSelectNode.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "controls/explorers/NodeDiscovery.h"
#include "platform/qt/DialogRunner.h"

namespace tagwell {

frmSelectNode::frmSelectNode(const QStringList& knownHosts, QWidget* parent) : QDialog(parent)
{
    setObjectName("frmSelectNode");
    setWindowTitle(Title);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(Title, this));
    m_lstNodes = new QListWidget(this);
    m_lstNodes->setObjectName("lstNodes");
    layout->addWidget(m_lstNodes);
    m_txtNodeName = new QLineEdit(this);
    m_txtNodeName->setObjectName("txtNodeName");
    m_txtNodeName->setPlaceholderText("Host name");
    layout->addWidget(m_txtNodeName);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Picking a list entry overwrites the edit text, so the edit box always holds the answer.
    connect(m_lstNodes, &QListWidget::currentTextChanged, m_txtNodeName, &QLineEdit::setText);
    connect(m_lstNodes, &QListWidget::itemDoubleClicked, this, &QDialog::accept);

    for (const QString& host : knownHosts)
        AddHost(host);
    // Parented to the dialog, so it is deleted with the dialog.
    m_discovery = new NodeDiscovery(this);
    connect(m_discovery, &NodeDiscovery::HostFound, this, &frmSelectNode::AddHost);
    m_discovery->Start();
}

QString frmSelectNode::Choose(QWidget* parent, const QStringList& knownHosts)
{
    frmSelectNode chooser(knownHosts, parent);
    if (DialogRunner::exec(chooser) != QDialog::Accepted)
        return {};
    return chooser.ChosenHost();
}

// Trimmed, so a box holding only spaces counts as no choice.
QString frmSelectNode::ChosenHost() const { return m_txtNodeName->text().trimmed(); }

QStringList frmSelectNode::ListedHosts() const
{
    QStringList hosts;
    for (int i = 0; i < m_lstNodes->count(); ++i)
        hosts << m_lstNodes->item(i)->text();
    return hosts;
}

void frmSelectNode::AddHost(const QString& host)
{
    if (host.isEmpty() || ListedHosts().contains(host, Qt::CaseInsensitive))
        return;
    m_lstNodes->addItem(host);
}

}  // namespace tagwell
