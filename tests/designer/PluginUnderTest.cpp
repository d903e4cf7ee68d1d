/*
 * Loads the build's Designer plugin through one QPluginLoader that lives for the whole test
 * program, so every test shares the same collection and widget interfaces. designerWidgets goes
 * through designerPlugin and returns an empty list when loading fails. Loops over it then run zero
 * times, while the failure is recorded. pluginFolder is the parent of the plugin's own folder.
 */
#include "PluginUnderTest.h"

#include <QFileInfo>
#include <QPluginLoader>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <gtest/gtest.h>

namespace tagwell::test {

QDesignerCustomWidgetCollectionInterface* designerPlugin()
{
    static QPluginLoader loader(QStringLiteral(TAGWELL_DESIGNER_PLUGIN));
    // Loads only on the first call; later calls reuse the loaded library.
    if (!loader.isLoaded() && !loader.load()) {
        ADD_FAILURE() << "The plugin does not load: " << loader.errorString().toStdString();
        return nullptr;
    }
    auto* collection = qobject_cast<QDesignerCustomWidgetCollectionInterface*>(loader.instance());
    EXPECT_NE(collection, nullptr) << "The plugin is not a collection of Designer widgets";
    return collection;
}

QList<QDesignerCustomWidgetInterface*> designerWidgets()
{
    QDesignerCustomWidgetCollectionInterface* collection = designerPlugin();
    return collection ? collection->customWidgets() : QList<QDesignerCustomWidgetInterface*>();
}

QString pluginFolder()
{
    return QFileInfo(QFileInfo(QStringLiteral(TAGWELL_DESIGNER_PLUGIN)).absolutePath()).absolutePath();
}

}  // namespace tagwell::test
