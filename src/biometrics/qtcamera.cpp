/*
 * Wraps the system's default video input behind the Camera interface and hands out the newest
 * frame. The constructor attaches one video sink to the capture session. start() creates a QCamera
 * for the default device and attaches it to the session. stop() detaches the camera, destroys it
 * and forgets the cached frame. Each frame that reaches the sink becomes a QImage that is cached
 * and re-emitted, so grab() returns the last image that arrived, or a null image before the first
 * frame or after stop().
 */
#include "biometrics/camera.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace q9::biometrics {

namespace {

// The default video input through Qt Multimedia; frames arrive on the
// thread the sink lives on and are kept for the next grab.
class QtCamera : public Camera
{
public:
    QtCamera()
    {
        m_session.setVideoSink(&m_sink);
        connect(&m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            m_last = frame.toImage();
            emit frameChanged(m_last);
        });
    }

    bool start() override
    {
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        if (device.isNull())
            return false;
        m_camera = std::make_unique<QCamera>(device);
        connect(m_camera.get(), &QCamera::errorOccurred, this,
                [this](QCamera::Error, const QString &text) { emit statusChanged(text); });
        m_session.setCamera(m_camera.get());
        m_camera->start();
        emit statusChanged(device.description());
        return true;
    }

    void stop() override
    {
        if (m_camera)
            m_camera->stop();
        // The session is detached before the camera is destroyed, so it never points at a deleted
        // camera.
        m_session.setCamera(nullptr);
        m_camera.reset();
        m_last = {};
    }

    bool isActive() const override { return m_camera && m_camera->isActive(); }
    QImage grab() override { return m_last; }

private:
    QMediaCaptureSession m_session;
    QVideoSink m_sink;
    std::unique_ptr<QCamera> m_camera;
    QImage m_last;
};

} // namespace

std::unique_ptr<Camera> createSystemCamera()
{
    return std::make_unique<QtCamera>();
}

} // namespace q9::biometrics
