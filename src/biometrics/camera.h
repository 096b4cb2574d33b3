#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace q9::biometrics {

// A camera as the photo dialog uses it: start, show frames, grab one, stop.
// The system camera (Qt Multimedia) and the tests' fake implement it.
class Camera : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~Camera() override = default;

    // False when no camera could be started; the dialog stays usable.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    // The frame shown now; a null image when there is none to save.
    virtual QImage grab() = 0;

signals:
    void frameChanged(const QImage &frame);
    void statusChanged(const QString &text);
};

using CameraFactory = std::function<std::unique_ptr<Camera>()>;

// The first camera of the system; null when this build has no camera support.
std::unique_ptr<Camera> createSystemCamera();

} // namespace q9::biometrics
