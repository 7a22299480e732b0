#pragma once
// What a read gives: an outcome and, only when the outcome is Done, a value. A fuse, lock byte
// or memory byte that could not be read has no value at all, so no caller can take a failed
// read for a byte that merely differs (0xFF is a real fuse value, not a sign of failure).
#include <cassert>
#include <optional>
#include <utility>

#include "chip/Outcome.h"

template <class T>
class Result {
public:
    // A read that was made.
    static Result Of(T value) { return Result(Outcome::Done, std::move(value)); }
    // A read that was not made, and why; why is never Done.
    static Result Failed(Outcome why) {
        assert(why != Outcome::Done);
        return Result(why == Outcome::Done ? Outcome::ReadFailed : why, std::nullopt);
    }

    bool Ok() const { return Why == Outcome::Done; }
    explicit operator bool() const { return Ok(); }
    Outcome Code() const { return Why; }
    // Only when Ok().
    const T& Value() const {
        assert(Ok());
        return *Held;
    }
    const T& operator*() const { return Value(); }
    const T* operator->() const { return &Value(); }
    // The value, or nothing: for callers that keep "not read" as an empty optional.
    std::optional<T> AsOptional() const { return Held; }

private:
    Result(Outcome why, std::optional<T> value) : Why(why), Held(std::move(value)) {}
    Outcome Why;
    std::optional<T> Held;
};
