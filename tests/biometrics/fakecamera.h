#pragma once

#include "biometrics/camera.h"

namespace q9::test {

// A camera that shows one fixed frame, or none when it "has no device".
class FakeCamera : public biometrics::Camera
{
public:
    explicit FakeCamera(QImage frame, bool present = true) : m_frame(std::move(frame)), m_present(present) {}

    bool start() override
    {
        m_active = m_present;
        if (m_active)
            emit frameChanged(m_frame);
        return m_active;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    QImage grab() override { return m_active ? m_frame : QImage(); }

private:
    QImage m_frame;
    bool m_present = true;
    bool m_active = false;
};

} // namespace q9::test
