#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

namespace q9::core {

// Lets callbacks raised on other threads (a direct connection to a signal
// of the device library or the connection monitor) reach their owner only
// while it lives. The owner revokes the gate first thing in its destructor;
// revoke() returns once no callback is inside, and none enters afterwards.
// A callback holds a Pass (a copy of the gate's state), never the owner.
class CallbackGate
{
public:
    class Pass
    {
    public:
        // Runs `fn` unless the gate was revoked; true when it ran.
        template<typename F>
        bool run(F &&fn) const
        {
            {
                std::lock_guard lock(m_state->mutex);
                if (!m_state->open)
                    return false;
                ++m_state->inside;
            }
            struct Leave
            {
                State &s;
                ~Leave()
                {
                    std::lock_guard lock(s.mutex);
                    if (--s.inside == 0)
                        s.left.notify_all();
                }
            } leave{*m_state};
            fn();
            return true;
        }

    private:
        friend class CallbackGate;
        struct State
        {
            std::mutex mutex;
            std::condition_variable left;
            int inside = 0;
            bool open = true;
        };
        explicit Pass(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        std::shared_ptr<State> m_state;
    };

    CallbackGate() = default;
    CallbackGate(const CallbackGate &) = delete;
    CallbackGate &operator=(const CallbackGate &) = delete;
    ~CallbackGate() { revoke(); }

    Pass pass() const { return Pass(m_state); }

    // Never from inside one of its own callbacks (it would wait for itself).
    void revoke()
    {
        std::unique_lock lock(m_state->mutex);
        m_state->open = false;
        m_state->left.wait(lock, [this] { return m_state->inside == 0; });
    }

private:
    std::shared_ptr<Pass::State> m_state = std::make_shared<Pass::State>();
};

} // namespace q9::core
