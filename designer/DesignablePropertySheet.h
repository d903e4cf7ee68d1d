#pragma once

#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QtDesigner/QDesignerPropertySheetExtension>

namespace tagwell {

// Designer's property sheet for one Tagwell widget, with the properties
// Designer has no editor for made editable.
//
// Designer edits bool, int, double, text, font and colour properties, but
// hides float and short ones: the chart's Min, Max, ScaleHeight and
// ScaleWidth and the data control's Timeout among them. This sheet forwards
// everything to Designer's own sheet for the widget, but shows float
// properties as double and short ones as int. A value written from Designer
// goes to the widget in the widget's own type; one the type cannot hold (a
// short above 32767, a double beyond float's range) is not written and the
// property keeps its value.
class DesignablePropertySheet : public QObject, public QDesignerPropertySheetExtension {
    Q_OBJECT
    Q_INTERFACES(QDesignerPropertySheetExtension)

public:
    // base: Designer's sheet for widget, not owned; it lives as long as the
    // widget does, and so does this sheet.
    DesignablePropertySheet(QDesignerPropertySheetExtension* base, const QObject* widget,
                            QObject* parent = nullptr);

    int count() const override { return m_base->count(); }
    int indexOf(const QString& name) const override { return m_base->indexOf(name); }
    QString propertyName(int index) const override { return m_base->propertyName(index); }
    QString propertyGroup(int index) const override { return m_base->propertyGroup(index); }
    void setPropertyGroup(int index, const QString& group) override { m_base->setPropertyGroup(index, group); }
    bool hasReset(int index) const override { return m_base->hasReset(index); }
    bool reset(int index) override { return m_base->reset(index); }
    bool isVisible(int index) const override;
    void setVisible(int index, bool visible) override;
    bool isAttribute(int index) const override { return m_base->isAttribute(index); }
    void setAttribute(int index, bool attribute) override { m_base->setAttribute(index, attribute); }
    QVariant property(int index) const override;
    void setProperty(int index, const QVariant& value) override;
    bool isChanged(int index) const override { return m_base->isChanged(index); }
    void setChanged(int index, bool changed) override { m_base->setChanged(index, changed); }
    bool isEnabled(int index) const override { return m_base->isEnabled(index); }

    // Whether the widget has float or short properties, which this sheet
    // makes editable.
    static bool needsWidening(const QMetaObject& meta);

private:
    // The type Designer edits a property in, for the widget's own type.
    static QMetaType editedType(QMetaType own);

    QDesignerPropertySheetExtension* m_base;
    // Sheet index -> the widget's own type, for the widened properties.
    QHash<int, QMetaType> m_widened;
    QHash<int, bool> m_hidden;
};

}  // namespace tagwell
