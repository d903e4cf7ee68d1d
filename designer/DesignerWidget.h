#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>
#include <functional>

namespace tagwell {

// One of Tagwell's widgets as Designer sees it: its class name, the header a
// form's generated code includes, its texts in the widget box, its size when
// dropped on a form, and how to make one.
//
// The class name is the qualified C++ name ("tagwell::XOPC"), so that uic
// declares the member with it; the header is named as the installed package
// names it ("controls/xopc/XOPC.h"). Designer shows and saves the widget's
// Q_PROPERTYs; those of types it has no editor for are made editable by a
// DesignablePropertySheet.
class DesignerWidget : public QObject, public QDesignerCustomWidgetInterface {
    Q_OBJECT
    Q_INTERFACES(QDesignerCustomWidgetInterface)

public:
    static constexpr const char* GroupName = "Tagwell";

    using Factory = std::function<QWidget*(QWidget* parent)>;

    struct Description {
        const QMetaObject* metaObject;
        QString className;
        QString includeFile;
        QString toolTip;
        QString whatsThis;
        QSize size;
        Factory create;
    };

    explicit DesignerWidget(Description description, QObject* parent = nullptr);

    QString name() const override { return m_description.className; }
    QString group() const override { return QString::fromUtf8(GroupName); }
    QString toolTip() const override { return m_description.toolTip; }
    QString whatsThis() const override { return m_description.whatsThis; }
    QString includeFile() const override { return m_description.includeFile; }
    QIcon icon() const override;
    bool isContainer() const override { return false; }
    QWidget* createWidget(QWidget* parent) override { return m_description.create(parent); }
    bool isInitialized() const override { return m_initialized; }
    void initialize(QDesignerFormEditorInterface* core) override;
    // The widget as a form first gets it: named after its class with a 1
    // ("XOPC1", as the first control of a kind on a form is named), at its
    // size.
    QString domXml() const override;

    // The name a new widget of this class gets on a form.
    QString defaultObjectName() const;

private:
    Description m_description;
    bool m_initialized = false;
};

}  // namespace tagwell
