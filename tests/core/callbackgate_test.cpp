/*
 * Tests that a CallbackGate's Pass runs a callback only while the gate is open and reports whether
 * it ran. revoke closes the gate and then blocks until any callback already inside has returned. A
 * Pass kept after its gate is destroyed refuses to run and calls nothing.
 */
#include "core/callbackgate.h"

#include <gtest/gtest.h>
#include <atomic>
#include <future>
#include <optional>
#include <thread>

using q9::core::CallbackGate;

TEST(CallbackGate, RevokeWaitsForTheCallbackInsideAndLetsNoneInAfter)
{
    CallbackGate gate;
    const CallbackGate::Pass pass = gate.pass();
    std::promise<void> entered;
    std::promise<void> mayLeave;
    // The future is shared so the producer can wait on it from inside the callback.
    std::shared_future<void> leave = mayLeave.get_future().share();
    std::atomic<bool> left{false};

    // A producer thread is inside a callback when the owner goes.
    std::thread producer([&] {
        pass.run([&] {
            entered.set_value();
            leave.wait();
            left = true;
        });
    });
    // Revoking only starts once the producer is inside, so revoke has a callback to wait for.
    entered.get_future().wait();

    std::atomic<bool> revoked{false};
    bool leftBeforeRevokeReturned = false;
    std::thread owner([&] {
        gate.revoke();
        leftBeforeRevokeReturned = left.load();
        revoked = true;
    });
    // Once a new callback is turned away, revoke() has closed the gate and waits.
    while (pass.run([] {}))
        std::this_thread::yield();
    EXPECT_FALSE(revoked.load()) << "revoke returned while a callback was inside";

    // Releasing the producer lets its callback finish. revoke then returns, having seen left
    // already set.
    mayLeave.set_value();
    producer.join();
    owner.join();
    EXPECT_TRUE(leftBeforeRevokeReturned);
    bool ran = false;
    EXPECT_FALSE(pass.run([&] { ran = true; }));
    EXPECT_FALSE(ran);
}

TEST(CallbackGate, APassOutlivesItsGate)
{
    std::optional<CallbackGate::Pass> pass;
    {
        CallbackGate gate;
        pass = gate.pass();
        int calls = 0;
        EXPECT_TRUE(pass->run([&] { ++calls; }));
        EXPECT_EQ(calls, 1);
    }
    // The gate is gone, so run returns false without calling the callback.
    EXPECT_FALSE(pass->run([] { FAIL() << "ran after its owner went"; }));
}
