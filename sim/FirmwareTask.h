#pragma once
// Firmware modelled as the straight code it is: a routine that waits (for a byte, for time to
// pass, for room to send) suspends, and the model running it resumes it when the wait is over on
// the model's clock. A FirmwareTask is a coroutine that its caller awaits (co_await Child()), so
// routines call routines as the firmware's functions call each other; the outermost one is
// started by the model. Destroying a task destroys the routines it is waiting in.
//
// A routine awaits into a local and tests the local: an await inside the condition of an if
// does not come back correctly from a suspension (the frame it resumes is broken).
#include <coroutine>
#include <exception>
#include <type_traits>
#include <utility>

template <typename T = void>
class FirmwareTask;

namespace firmware_task_detail {

// When a routine ends, the routine that awaited it goes on.
struct ResumeCaller {
    bool await_ready() noexcept { return false; }
    template <typename Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> done) noexcept {
        std::coroutine_handle<> caller = done.promise().Caller;
        return caller ? caller : std::noop_coroutine();
    }
    void await_resume() noexcept {}
};

struct PromiseBase {
    std::coroutine_handle<> Caller;
    std::suspend_always initial_suspend() noexcept { return {}; }
    ResumeCaller final_suspend() noexcept { return {}; }
    void unhandled_exception() { std::terminate(); }
};

template <typename T>
struct Promise : PromiseBase {
    T Value{};
    FirmwareTask<T> get_return_object();
    void return_value(T value) { Value = std::move(value); }
};

template <>
struct Promise<void> : PromiseBase {
    FirmwareTask<void> get_return_object();
    void return_void() {}
};

}  // namespace firmware_task_detail

template <typename T>
class FirmwareTask {
public:
    using promise_type = firmware_task_detail::Promise<T>;

    FirmwareTask(const FirmwareTask&) = delete;
    FirmwareTask& operator=(const FirmwareTask&) = delete;
    FirmwareTask(FirmwareTask&& other) noexcept : Handle(std::exchange(other.Handle, nullptr)) {}
    FirmwareTask& operator=(FirmwareTask&& other) noexcept {
        if (this != &other) {
            if (Handle) Handle.destroy();
            Handle = std::exchange(other.Handle, nullptr);
        }
        return *this;
    }
    ~FirmwareTask() {
        if (Handle) Handle.destroy();
    }

    // Awaited by a routine: this one runs until it waits, and its caller goes on once it ends.
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) noexcept {
        Handle.promise().Caller = caller;
        return Handle;
    }
    T await_resume() {
        if constexpr (!std::is_void_v<T>) return std::move(Handle.promise().Value);
    }

    // For the model, on the outermost routine: it runs until its first wait.
    void Start() { Handle.resume(); }
    bool Done() const { return !Handle || Handle.done(); }

private:
    friend promise_type;
    explicit FirmwareTask(std::coroutine_handle<promise_type> handle) : Handle(handle) {}

    std::coroutine_handle<promise_type> Handle;
};

template <typename T>
FirmwareTask<T> firmware_task_detail::Promise<T>::get_return_object() {
    return FirmwareTask<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}

inline FirmwareTask<void> firmware_task_detail::Promise<void>::get_return_object() {
    return FirmwareTask<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}
