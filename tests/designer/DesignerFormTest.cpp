// A form that holds Tagwell's widgets, as Designer saves it, built at compile
// time by uic and at run time by QUiLoader through the plugin. Both must give
// the widgets the properties the form sets.
#include <QFile>
#include <QFont>
#include <QUiLoader>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

#include "PluginUnderTest.h"
#include "controls/xopc/XOPC.h"
#include "graph/Lumaplot.h"
#include "ui_TagwellForm.h"

namespace {

using tagwell::Lumaplot;
using tagwell::XOPC;

constexpr int FormFontPoints = 11;

void expectFormValues(QWidget& form)
{
    auto* xopc = form.findChild<XOPC*>(QStringLiteral("XOPC1"));
    auto* chart = form.findChild<Lumaplot*>(QStringLiteral("Lumaplot1"));
    ASSERT_NE(xopc, nullptr);
    ASSERT_NE(chart, nullptr);
    EXPECT_FALSE(xopc->ShowLog());
    EXPECT_EQ(xopc->CollectInterval(), 1000);
    EXPECT_EQ(xopc->CustomTag1Caption(), QStringLiteral("Line"));
    EXPECT_FLOAT_EQ(xopc->Timeout(), 2.5f);
    EXPECT_EQ(xopc->Font().pointSize(), FormFontPoints);
    EXPECT_TRUE(chart->ShowValueInToolTip());
    EXPECT_FLOAT_EQ(chart->Min(), -10.0f);
    EXPECT_FLOAT_EQ(chart->Max(), 10.0f);
}

}  // namespace

TEST(DesignerForm, UicBuildsItWithTheWidgetsAndTheirProperties)
{
    QWidget form;
    Ui::TagwellForm ui;
    ui.setupUi(&form);
    EXPECT_NE(dynamic_cast<XOPC*>(ui.XOPC1), nullptr);
    EXPECT_NE(dynamic_cast<Lumaplot*>(ui.Lumaplot1), nullptr);
    expectFormValues(form);
}

TEST(DesignerForm, QUiLoaderBuildsItThroughThePlugin)
{
    ASSERT_NE(tagwell::test::designerPlugin(), nullptr);
    QUiLoader loader;
    loader.clearPluginPaths();
    loader.addPluginPath(tagwell::test::pluginFolder() + QStringLiteral("/designer"));
    EXPECT_TRUE(loader.availableWidgets().contains(QStringLiteral("tagwell::XOPC")));

    QFile file(QStringLiteral(TAGWELL_TEST_FORM));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    std::unique_ptr<QWidget> form(loader.load(&file));
    ASSERT_NE(form, nullptr) << loader.errorString().toStdString();
    expectFormValues(*form);
}
