#include "ProjectorView.h"

void ProjectorView::setRating(int rating)
{
    if (rating == this->rating())
        return;
    if (rating == CardPoints)
        model.reset();
    else
        model.emplace(rating);
    pathCount = -1; // worked out again, for the new scanners
}

QString ProjectorView::Name(int rating)
{
    if (rating == CardPoints)
        return QString();
    if (rating % 1000 == 0)
        return QStringLiteral("Scanner %1K").arg(rating / 1000);
    return QStringLiteral("Scanner %1 Punkte/s").arg(rating);
}

ProjectorView::Drawn ProjectorView::drawn(const FramePoint *points, int count, int rate,
                                          uint32_t serial)
{
    if (!model)
        return {points, count, rate, 1};
    if (points != pathPoints || count != pathCount || rate != pathRate || serial != pathSerial) {
        model->follow(points, count, rate, &path);
        pathPoints = points;
        pathCount = count;
        pathRate = rate;
        pathSerial = serial;
    }
    return {path.data(), int(path.size()), rate * ScannerModel::SubSteps, ScannerModel::SubSteps};
}
