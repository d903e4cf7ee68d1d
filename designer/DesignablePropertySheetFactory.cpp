#include "designer/DesignablePropertySheetFactory.h"

#include <QtDesigner/QExtensionManager>
#include <utility>

#include "designer/DesignablePropertySheet.h"

namespace tagwell {

DesignablePropertySheetFactory::DesignablePropertySheetFactory(QExtensionManager* manager,
                                                               QString className)
    : QExtensionFactory(manager), m_className(std::move(className))
{
}

QObject* DesignablePropertySheetFactory::createExtension(QObject* object, const QString& iid,
                                                         QObject* parent) const
{
    const QString sheetId = QString::fromUtf8(Q_TYPEID(QDesignerPropertySheetExtension));
    if (iid != sheetId || QString::fromUtf8(object->metaObject()->className()) != m_className)
        return nullptr;

    // Designer's own sheet comes from the factories registered before this
    // one: ask the manager again, and let it pass this factory by.
    if (m_asking)
        return nullptr;
    m_asking = true;
    auto* base = qt_extension<QDesignerPropertySheetExtension*>(extensionManager(), object);
    m_asking = false;
    if (!base)
        return nullptr;
    return new DesignablePropertySheet(base, object, parent);
}

}  // namespace tagwell
