#include "designer/TagwellWidgetCollection.h"

#include <QMetaClassInfo>

#include "controls/xopc/XOPC.h"
#include "designer/DesignerWidget.h"
#include "graph/Lumaplot.h"

#if __has_include("controls/explorers/XOPCItemExplorer.h")
#include "controls/explorers/XOPCItemExplorer.h"
#define TAGWELL_HAS_ITEM_EXPLORER 1
#endif
#if __has_include("controls/explorers/XOPCServerExplorer.h")
#include "controls/explorers/XOPCServerExplorer.h"
#define TAGWELL_HAS_SERVER_EXPLORER 1
#endif
#if __has_include("controls/binding/XOPCGroup.h")
#include "controls/binding/XOPCGroup.h"
#define TAGWELL_HAS_BINDING_GROUP 1
#endif

namespace tagwell {

namespace {

// Sizes in pixels of a widget newly dropped on a form.
constexpr QSize DataControlSize(640, 400);
constexpr QSize ChartSize(553, 185);  // the chart's own preferred size
constexpr QSize ExplorerSize(400, 320);
constexpr QSize BindingControlSize(38, 38);  // 570 twips, the control's fixed size

// The class's own description when it has one (Q_CLASSINFO "Description").
template <class Widget>
QString descriptionOf(const char* otherwise)
{
    const QMetaObject& meta = Widget::staticMetaObject;
    const int index = meta.indexOfClassInfo("Description");
    if (index >= meta.classInfoOffset())
        return QString::fromUtf8(meta.classInfo(index).value());
    return QString::fromUtf8(otherwise);
}

// A widget made for a form in Designer. One that tells a designer from a
// running program (UserMode) learns that it sits in a designer, so that it
// shows its picture and connects nothing.
template <class Widget>
QWidget* makeForDesigner(QWidget* parent)
{
    auto* widget = new Widget(parent);
    if constexpr (requires { widget->setUserMode(false); })
        widget->setUserMode(false);
    return widget;
}

template <class Widget>
DesignerWidget* describe(const char* includeFile, const char* description, QSize size, QObject* parent)
{
    const QString text = descriptionOf<Widget>(description);
    return new DesignerWidget({&Widget::staticMetaObject,
                               QString::fromUtf8(Widget::staticMetaObject.className()),
                               QString::fromUtf8(includeFile), text, text, size,
                               &makeForDesigner<Widget>},
                              parent);
}

}  // namespace

TagwellWidgetCollection::TagwellWidgetCollection(QObject* parent) : QObject(parent)
{
    m_widgets.append(describe<XOPC>("controls/xopc/XOPC.h",
                                    "Configures, collects and displays OPC data.", DataControlSize,
                                    this));
    m_widgets.append(describe<Lumaplot>("graph/Lumaplot.h",
                                        "A sweeping strip chart of up to ten channels.", ChartSize,
                                        this));
#ifdef TAGWELL_HAS_ITEM_EXPLORER
    m_widgets.append(describe<XOPCItemExplorer>("controls/explorers/XOPCItemExplorer.h",
                                                "Browses an OPC server's items and hands them to its host.",
                                                ExplorerSize, this));
#endif
#ifdef TAGWELL_HAS_SERVER_EXPLORER
    m_widgets.append(describe<XOPCServerExplorer>("controls/explorers/XOPCServerExplorer.h",
                                                  "Lists the OPC servers of a node and hands the choice to its host.",
                                                  ExplorerSize, this));
#endif
#ifdef TAGWELL_HAS_BINDING_GROUP
    m_widgets.append(describe<XOPCGroup>("controls/binding/XOPCGroup.h",
                                         "Binds the items of one OPC group to properties of other controls.",
                                         BindingControlSize, this));
#endif
}

}  // namespace tagwell
