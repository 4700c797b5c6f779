/*
 * Sets up the colour bar and shows assistive technology its colour instead of its internal value.
 * The constructor registers a factory with Qt's accessibility, which calls it when it wants an
 * interface for a bar. The adapter it returns converts through colourValue and setColourValue and
 * keeps no value of its own, so it cannot get out of step with the bar.
 */
#include "ColourScrollBar.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

namespace {

// The colour bar as assistive technology sees it: its colour 0..255, settable.
class ColourBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit ColourBarAccessible(ColourScrollBar *bar)
        : QAccessibleWidget(bar, QAccessible::Slider)
    { }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Without this case a client asking for the value interface would get none, as the base
        // class does not know of it.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return QString::number(bar()->colourValue());
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return bar()->colourValue(); }
    void setCurrentValue(const QVariant &value) override { bar()->setColourValue(value.toInt()); }
    QVariant maximumValue() const override { return 255; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    ColourScrollBar *bar() const { return static_cast<ColourScrollBar *>(widget()); }
};

QAccessibleInterface *colourBarFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("ColourScrollBar") && object && object->isWidgetType())
        return new ColourBarAccessible(static_cast<ColourScrollBar *>(object));
    // Null tells Qt that this factory does not handle the object.
    return nullptr;
}

} // namespace

ColourScrollBar::ColourScrollBar(QWidget *parent)
    : SliderBar(Qt::Vertical, parent)
{
    static const bool factoryInstalled = (QAccessible::installFactory(colourBarFactory), true);
    Q_UNUSED(factoryInstalled);
    // Colour 200 is held as -200.
    setRange(-255, 0);
    setSingleStep(1);
    setPageStep(1);
    setValue(0);
}
