// The one guard of the no-throw rule. Every port method and every exported
// function answers with a result, never an exception: its body runs inside
// guarded(), and whatever escapes the body becomes the failure result the
// caller names, the one the system gives when a call fails (a registry call's
// out-of-memory status, a failed escape, a null handle).
#pragma once

#include <new>
#include <utility>

namespace kt::platform {

// Runs `body`; anything it throws calls `onFailure` instead, inside the
// handler, so `onFailure` may rethrow (`throw;`) to tell exceptions apart. It
// must not throw itself.
template <typename OnFailure, typename Body>
auto guardedOr(OnFailure&& onFailure, Body&& body) noexcept -> decltype(body()) {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return std::forward<OnFailure>(onFailure)();
    }
}

// Runs `body`; anything it throws makes the call answer `failure`.
template <typename Result, typename Body> Result guarded(Result failure, Body&& body) noexcept {
    return guardedOr([&]() noexcept -> Result { return failure; }, std::forward<Body>(body));
}

// A call with no result: anything `body` throws ends it quietly.
template <typename Body> void guarded(Body&& body) noexcept {
    guardedOr([]() noexcept {}, std::forward<Body>(body));
}

// For guardedOr: `outOfMemory` when the body ran out of memory, else
// `otherwise`.
template <typename Result>
constexpr auto failureByCause(Result outOfMemory, Result otherwise) noexcept {
    return [=]() noexcept -> Result {
        try {
            throw;
        } catch (const std::bad_alloc&) {
            return outOfMemory;
        } catch (...) {
            return otherwise;
        }
    };
}

} // namespace kt::platform
