#include "HighDpi.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

namespace HighDpi {

void ScaleWithTheScreen()
{
#if defined(Q_OS_WIN) && QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
#endif
}

QRect ToDevicePixels(const QRect &frame, const QScreen *screen)
{
    const QPoint origin = screen->geometry().topLeft();
    const qreal factor = screen->devicePixelRatio();
    return QRect(origin + (frame.topLeft() - origin) * factor, frame.size() * factor);
}

QRect FromDevicePixels(const QRect &frame, QScreen **screen)
{
    QScreen *on = QGuiApplication::primaryScreen();
    for (QScreen *s : QGuiApplication::screens()) {
        const QRect device(s->geometry().topLeft(), s->geometry().size() * s->devicePixelRatio());
        if (device.contains(frame.center())) {
            on = s;
            break;
        }
    }
    if (screen)
        *screen = on;
    const QPoint origin = on->geometry().topLeft();
    const qreal factor = on->devicePixelRatio();
    return QRect(origin + (frame.topLeft() - origin) / factor, frame.size() / factor);
}

} // namespace HighDpi
