// Routines: C++20 coroutines that the engine resumes on later frames of the main thread.
// Write `co_await WaitFrame{}`, `co_await WaitEndOfFrame{}`, `co_await WaitSeconds{0.5f}` (game time),
// `co_await WaitUntil{[&]{ return fetch.Done(); }}`, or `co_await OtherRoutine()`.
// A routine belongs to the component that started it and dies with it.
#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

namespace velk {

enum class WaitKind { None, Frame, EndOfFrame, Seconds, Until, Child };

struct Routine {
    struct promise_type {
        WaitKind wait = WaitKind::None;
        double resumeAt = 0;           // game time, for Seconds
        std::function<bool()> until;   // for Until
        std::coroutine_handle<promise_type> child;  // for Child
        bool done = false;
        long frame = 0;                // the frame in which the wait began, for Frame
        ~promise_type() {
            if (child) child.destroy();
        }

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept {
            done = true;
            return {};
        }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle(h) {}
    Routine(Routine&& o) noexcept : handle(std::exchange(o.handle, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle) handle.destroy();
            handle = std::exchange(o.handle, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (handle) handle.destroy();
    }
    Handle Release() { return std::exchange(handle, {}); }

    // Awaiting a routine runs it as a child; the parent resumes when it has finished.
    bool await_ready() const noexcept { return !handle; }
    void await_suspend(std::coroutine_handle<promise_type> parent) noexcept {
        parent.promise().wait = WaitKind::Child;
        parent.promise().child = Release();
    }
    void await_resume() const noexcept {}

    Handle handle;
};

// Resumes on the next frame, never the one in which it was awaited.
struct WaitFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

struct WaitEndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = WaitKind::EndOfFrame; }
    void await_resume() const noexcept {}
};

struct WaitSeconds {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

struct WaitUntil {
    std::function<bool()> condition;
    bool await_ready() const { return condition && condition(); }
    void await_suspend(Routine::Handle h) {
        h.promise().wait = WaitKind::Until;
        h.promise().until = std::move(condition);
    }
    void await_resume() const noexcept {}
};

}  // namespace velk
