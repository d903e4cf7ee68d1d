#pragma once

#include <QString>
#include <QtDesigner/QExtensionFactory>

namespace tagwell {

// Gives Designer a DesignablePropertySheet for every widget of one class,
// wrapped around the sheet Designer would have used.
class DesignablePropertySheetFactory : public QExtensionFactory {
    Q_OBJECT

public:
    DesignablePropertySheetFactory(QExtensionManager* manager, QString className);

protected:
    QObject* createExtension(QObject* object, const QString& iid, QObject* parent) const override;

private:
    QString m_className;
    mutable bool m_asking = false;
};

}  // namespace tagwell
