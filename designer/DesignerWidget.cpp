/*
 * Serves one widget to Designer from its Description. The texts, include file and factory are
 * passed on as given, and domXml builds the first form XML from the class name and size. On its
 * first call with an extension manager, initialize registers a property sheet factory for the
 * class, but only if the class declares float or short properties.
 */
#include "designer/DesignerWidget.h"

#include <QIcon>
#include <QtDesigner/QDesignerFormEditorInterface>
#include <QtDesigner/QExtensionManager>
#include <utility>

#include "designer/DesignablePropertySheet.h"
#include "designer/DesignablePropertySheetFactory.h"

namespace tagwell {

DesignerWidget::DesignerWidget(Description description, QObject* parent)
    : QObject(parent), m_description(std::move(description))
{
}

QIcon DesignerWidget::icon() const { return {}; }

void DesignerWidget::initialize(QDesignerFormEditorInterface* core)
{
    // A second call returns here, so the factory is never registered twice.
    if (m_initialized)
        return;
    m_initialized = true;
    QExtensionManager* manager = core ? core->extensionManager() : nullptr;
    if (manager && DesignablePropertySheet::needsWidening(*m_description.metaObject)) {
        manager->registerExtensions(new DesignablePropertySheetFactory(manager, m_description.className),
                                    QString::fromUtf8(Q_TYPEID(QDesignerPropertySheetExtension)));
    }
}

QString DesignerWidget::defaultObjectName() const
{
    const QString& className = m_description.className;
    // For "tagwell::XOPC", the text after the last colon is "XOPC", which gives "XOPC1". A name
    // with no colon gets -1 + 1 = 0 and is kept whole.
    return className.mid(className.lastIndexOf(QLatin1Char(':')) + 1) + QLatin1Char('1');
}

QString DesignerWidget::domXml() const
{
    // The first arg fills %1 and %2 with the class and object names, and the next two fill %3 and
    // %4 with width and height.
    return QStringLiteral(
               "<ui language=\"c++\">\n"
               " <widget class=\"%1\" name=\"%2\">\n"
               "  <property name=\"geometry\">\n"
               "   <rect><x>0</x><y>0</y><width>%3</width><height>%4</height></rect>\n"
               "  </property>\n"
               " </widget>\n"
               "</ui>\n")
        .arg(m_description.className, defaultObjectName())
        .arg(m_description.size.width())
        .arg(m_description.size.height());
}

}  // namespace tagwell
