#pragma once

#include <QObject>

namespace q9::device {

// Something that shows a device's transfer progress (the transfer window's
// model, a collection panel). Lives on the GUI thread.
class ProgressTarget : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void Progresso(int bytes, int bytesMax, int packs, int pack) = 0;
};

} // namespace q9::device
