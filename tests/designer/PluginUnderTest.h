#pragma once

#include <QList>
#include <QString>

class QDesignerCustomWidgetCollectionInterface;
class QDesignerCustomWidgetInterface;

namespace tagwell::test {

// The Designer plugin of this build, loaded once per test program with
// QPluginLoader as Designer loads it. Fails the calling test when it does
// not load.
QDesignerCustomWidgetCollectionInterface* designerPlugin();
QList<QDesignerCustomWidgetInterface*> designerWidgets();

// The folder holding designer/ with the plugin, for Designer and QUiLoader.
QString pluginFolder();

}  // namespace tagwell::test
