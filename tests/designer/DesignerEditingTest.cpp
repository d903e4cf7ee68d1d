// Tagwell's widgets edited in Designer's own property editor, with the
// plugin loaded by Designer's plugin manager.
#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QMetaProperty>
#include <QTreeView>
#include <QWidget>
#include <QtDesigner/QDesignerComponents>
#include <QtDesigner/QDesignerFormEditorInterface>
#include <QtDesigner/QDesignerFormWindowCursorInterface>
#include <QtDesigner/QDesignerFormWindowInterface>
#include <QtDesigner/QDesignerFormWindowManagerInterface>
#include <QtDesigner/QDesignerIntegration>
#include <QtDesigner/QDesignerPropertyEditorInterface>
#include <QtDesigner/QDesignerPropertySheetExtension>
#include <QtDesigner/QDesignerWidgetFactoryInterface>
#include <QtDesigner/QExtensionManager>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>
#include <gtest/gtest.h>

#include "PluginUnderTest.h"

namespace {

// Fixture sharing one Designer core and one form window across every test in the suite. Widgets
// placed by earlier tests stay on the form, so each test works only on the pointer that place
// returns.
class DesignerEditing : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Designer's plugin manager looks for plugins in a designer/ subfolder of each library
        // path, so pluginFolder must be added before initializePlugins runs.
        QCoreApplication::addLibraryPath(tagwell::test::pluginFolder());
        core = QDesignerComponents::createFormEditor(nullptr);
        // The task menu and the integration below are parented to core, so deleting core in
        // TearDownTestSuite deletes them too.
        QDesignerComponents::createTaskMenu(core, core);
        QDesignerComponents::initializePlugins(core);
        new QDesignerIntegration(core, core);
        // The property editor is created without a parent, which is why TearDownTestSuite deletes
        // it by hand.
        core->setPropertyEditor(QDesignerComponents::createPropertyEditor(core, nullptr));
        formWindow = core->formWindowManager()->createFormWindow(nullptr);
        // The main container is the parent that place creates every widget on.
        formWindow->setMainContainer(new QWidget);
    }

    static void TearDownTestSuite()
    {
        // The form window and the unparented property editor are deleted before the core they were
        // created with.
        delete formWindow;
        delete core->propertyEditor();
        delete core;
    }

    // A widget of the class on the form, selected as Designer selects a
    // widget the user clicked.
    QWidget* place(const QString& className)
    {
        // Null for a class the widget factory cannot make; callers assert on it.
        QWidget* widget = core->widgetFactory()->createWidget(className, formWindow->mainContainer());
        if (!widget)
            return nullptr;
        // Managing the widget makes it part of the form, so that selection and the form cursor can
        // reach it.
        formWindow->manageWidget(widget);
        // Clearing first leaves only this widget selected, so the cursor's setProperty in the
        // tests writes to it and to no widget placed earlier.
        formWindow->clearSelection();
        formWindow->selectWidget(widget);
        return widget;
    }

    // The rows the property editor shows under the widget's own class.
    QStringList editorRows(QWidget* widget)
    {
        // setObject fills the editor's models for this widget; the rows are then read back from
        // whatever tree views the editor contains.
        core->propertyEditor()->setObject(widget);
        // Groups are titled by the meta-object's class name, e.g. "tagwell::Lumaplot". Only that
        // group's children are collected, so rows for inherited QWidget properties are left out.
        const QString group = QString::fromUtf8(widget->metaObject()->className());
        QStringList rows;
        for (QTreeView* view : core->propertyEditor()->findChildren<QTreeView*>()) {
            const QAbstractItemModel* model = view->model();
            for (int top = 0; model && top < model->rowCount(); ++top) {
                const QModelIndex groupIndex = model->index(top, 0);
                if (groupIndex.data().toString() != group)
                    continue;
                // Only column 0 is read, which holds the property names, not their values.
                for (int row = 0; row < model->rowCount(groupIndex); ++row)
                    rows << model->index(row, 0, groupIndex).data().toString();
            }
        }
        return rows;
    }

    // False when no property-sheet extension exists for the widget. Otherwise it is the sheet's
    // own record of whether the named property was changed from its default.
    bool changedInSheet(QWidget* widget, const char* name)
    {
        auto* sheet = qt_extension<QDesignerPropertySheetExtension*>(core->extensionManager(), widget);
        return sheet && sheet->isChanged(sheet->indexOf(QString::fromUtf8(name)));
    }

    // Set once in SetUpTestSuite and shared by all tests.
    static QDesignerFormEditorInterface* core;
    static QDesignerFormWindowInterface* formWindow;
};

QDesignerFormEditorInterface* DesignerEditing::core = nullptr;
QDesignerFormWindowInterface* DesignerEditing::formWindow = nullptr;

// What the user types into a property's editor.
struct Typing {
    const char* className;
    const char* property;
    QVariant typed;
};

struct Edit {
    Typing typing;
    double expected;  // what the widget then holds
};

}  // namespace

TEST_F(DesignerEditing, ShowsEveryPropertyATagwellWidgetDeclares)
{
    for (QDesignerCustomWidgetInterface* plugged : tagwell::test::designerWidgets()) {
        SCOPED_TRACE(plugged->name().toStdString());
        QWidget* widget = place(plugged->name());
        ASSERT_NE(widget, nullptr) << "Designer cannot make the widget";
        const QStringList rows = editorRows(widget);
        const QMetaObject* meta = widget->metaObject();
        // The loop starts at propertyOffset, so only properties the widget's own class declares
        // are required. Those of QWidget and QObject are not.
        for (int index = meta->propertyOffset(); index < meta->propertyCount(); ++index) {
            const QMetaProperty property = meta->property(index);
            if (property.isDesignable() && property.isWritable()) {
                EXPECT_TRUE(rows.contains(QString::fromUtf8(property.name())))
                    << property.name() << " (" << property.typeName() << ") is not in the property editor";
            }
        }
    }
}

TEST_F(DesignerEditing, WritesEditedValuesInTheWidgetsOwnTypes)
{
    // Typed values are plain int or double QVariants, e.g. QVariant(150) for ScaleHeight. The
    // widget must end up holding them converted to its own property types.
    const Edit edits[] = {
        {{"tagwell::Lumaplot", "Min", QVariant(-12.5)}, -12.5},
        {{"tagwell::Lumaplot", "Max", QVariant(250.0)}, 250.0},
        {{"tagwell::Lumaplot", "ScaleHeight", QVariant(150)}, 150},
        {{"tagwell::Lumaplot", "ScaleWidth", QVariant(400)}, 400},
        {{"tagwell::XOPC", "Timeout", QVariant(2.5)}, 2.5},
        {{"tagwell::XOPC", "CollectInterval", QVariant(1000)}, 1000},
    };
    for (const Edit& edit : edits) {
        const Typing& typing = edit.typing;
        SCOPED_TRACE(std::string(typing.className) + "::" + typing.property);
        QWidget* widget = place(QString::fromUtf8(typing.className));
        ASSERT_NE(widget, nullptr);
        // Written through the form cursor to the selection, which place has just set to this
        // widget.
        formWindow->cursor()->setProperty(QString::fromUtf8(typing.property), typing.typed);
        EXPECT_DOUBLE_EQ(widget->property(typing.property).toDouble(), edit.expected);
        // The sheet must also record the edit as a change, not just the widget hold it.
        EXPECT_TRUE(changedInSheet(widget, typing.property));
    }
}

TEST_F(DesignerEditing, KeepsTheValueWhenTheTypedOneDoesNotFitTheProperty)
{
    // Each value lies outside what its property can hold. For example, 1e39 is past the largest
    // float, about 3.4e38. The widget must then keep its earlier value.
    const Typing typings[] = {
        {"tagwell::Lumaplot", "ScaleHeight", QVariant(40000)},
        {"tagwell::Lumaplot", "ScaleWidth", QVariant(-40000)},
        {"tagwell::Lumaplot", "Max", QVariant(1e39)},
        {"tagwell::XOPC", "Timeout", QVariant(-1e300)},
    };
    for (const Typing& typing : typings) {
        SCOPED_TRACE(std::string(typing.className) + "::" + typing.property);
        QWidget* widget = place(QString::fromUtf8(typing.className));
        ASSERT_NE(widget, nullptr);
        // Read right after placing, so this is a fresh widget's default value.
        const QVariant before = widget->property(typing.property);
        formWindow->cursor()->setProperty(QString::fromUtf8(typing.property), typing.typed);
        // QVariant comparison checks the value after the attempted write against the default.
        EXPECT_EQ(widget->property(typing.property), before);
    }
}
