// The plugin as Designer's widget box sees it: which widgets, in which group,
// under which header, made how.
#include <QFile>
#include <QStringList>
#include <QWidget>
#include <QXmlStreamReader>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>
#include <gtest/gtest.h>

#include "PluginUnderTest.h"

#if __has_include("controls/binding/XOPCGroup.h")
#include "controls/binding/XOPCGroup.h"
// Defined only when the build has the binding group's header, which turns on the XOPCGroup test
// below.
#define TAGWELL_HAS_BINDING_GROUP 1
#endif

namespace {

using tagwell::test::designerWidgets;

// One header per line, with blank lines dropped. A file that cannot be opened fails the calling
// test and yields an empty list, so every header check after it fails as well.
QStringList publicHeaders()
{
    QFile list(QStringLiteral(TAGWELL_PUBLIC_HEADERS_LIST));
    EXPECT_TRUE(list.open(QIODevice::ReadOnly | QIODevice::Text)) << "No list of public headers";
    return QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The first widget element of a widget's DOM XML.
struct NewWidget {
    QString className;
    QString objectName;
    // Width and height stay 0 when the XML has no such element, which the size test then rejects.
    int width = 0;
    int height = 0;
};

// Class and object name come from the first widget element only. Width and height come from the
// last width and height elements anywhere in the XML, since each later one overwrites the earlier.
NewWidget readNewWidget(const QString& domXml)
{
    NewWidget found;
    QXmlStreamReader xml(domXml);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("widget") && found.className.isEmpty()) {
            found.className = xml.attributes().value(QLatin1String("class")).toString();
            found.objectName = xml.attributes().value(QLatin1String("name")).toString();
        } else if (xml.name() == QLatin1String("width")) {
            found.width = xml.readElementText().toInt();
        } else if (xml.name() == QLatin1String("height")) {
            found.height = xml.readElementText().toInt();
        }
    }
    // Malformed XML fails the calling test, but whatever was read before the error is still
    // returned.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return found;
}

}  // namespace

TEST(DesignerPlugin, OffersTheDataControlAndTheChartInTheTagwellGroup)
{
    QStringList names;
    for (QDesignerCustomWidgetInterface* widget : designerWidgets()) {
        names << widget->name();
        EXPECT_EQ(widget->group(), QStringLiteral("Tagwell")) << widget->name().toStdString();
        EXPECT_FALSE(widget->toolTip().isEmpty()) << widget->name().toStdString();
        EXPECT_FALSE(widget->isContainer()) << widget->name().toStdString();
    }
    EXPECT_TRUE(names.contains(QStringLiteral("tagwell::XOPC")));
    EXPECT_TRUE(names.contains(QStringLiteral("tagwell::Lumaplot")));
    // removeDuplicates returns how many entries it dropped, so 0 means each widget name appears
    // once.
    EXPECT_EQ(names.removeDuplicates(), 0);
}

TEST(DesignerPlugin, NamesAnInstalledHeaderForEachWidget)
{
    const QStringList installed = publicHeaders();
    // Each includeFile must match a line of the list exactly as written.
    for (QDesignerCustomWidgetInterface* widget : designerWidgets())
        EXPECT_TRUE(installed.contains(widget->includeFile()))
            << widget->name().toStdString() << " is declared in " << widget->includeFile().toStdString()
            << ", which is not a public header";
}

TEST(DesignerPlugin, MakesEachWidgetOfItsOwnClassOnTheGivenParent)
{
    QWidget form;
    for (QDesignerCustomWidgetInterface* widget : designerWidgets()) {
        SCOPED_TRACE(widget->name().toStdString());
        QWidget* made = widget->createWidget(&form);
        ASSERT_NE(made, nullptr);
        // The made widget's most-derived class must carry the plugin's name, e.g. "tagwell::XOPC",
        // so a factory returning a base class fails here.
        EXPECT_EQ(QString::fromUtf8(made->metaObject()->className()), widget->name());
        EXPECT_EQ(made->parentWidget(), &form);
    }
}

TEST(DesignerPlugin, PlacesANewWidgetUnderItsClassNameAtASize)
{
    for (QDesignerCustomWidgetInterface* widget : designerWidgets()) {
        SCOPED_TRACE(widget->name().toStdString());
        const NewWidget placed = readNewWidget(widget->domXml());
        EXPECT_EQ(placed.className, widget->name());
        // Text after the last "::", e.g. "tagwell::Lumaplot" gives "Lumaplot", so the expected
        // object name is "Lumaplot1".
        const QString shortName = widget->name().section(QStringLiteral("::"), -1);
        EXPECT_EQ(placed.objectName, shortName + QLatin1Char('1'));
        EXPECT_GT(placed.width, 0);
        EXPECT_GT(placed.height, 0);
    }
}

#ifdef TAGWELL_HAS_BINDING_GROUP
TEST(DesignerPlugin, MakesTheBindingControlInDesignMode)
{
    QWidget form;
    for (QDesignerCustomWidgetInterface* widget : designerWidgets()) {
        if (widget->name() != QStringLiteral("tagwell::XOPCGroup"))
            continue;
        auto* group = dynamic_cast<tagwell::XOPCGroup*>(widget->createWidget(&form));
        ASSERT_NE(group, nullptr);
        // A group made for Designer must start with UserMode off.
        EXPECT_FALSE(group->UserMode());
        return;
    }
    // Reached only when no widget in the collection has that name.
    ADD_FAILURE() << "The plugin does not offer tagwell::XOPCGroup";
}
#endif
