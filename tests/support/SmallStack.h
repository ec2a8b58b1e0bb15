#pragma once

// Runs a function on a thread with a small stack, as hosts may load plug-ins
// on such threads.

#include <functional>
#include <pthread.h>
#include <stdexcept>

namespace rezazu::test
{
/** Runs f on a new thread whose stack holds `bytes`, and waits for it. */
inline void runOnSmallStack(std::size_t bytes, const std::function<void()>& f)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (pthread_attr_setstacksize(&attributes, bytes) != 0)
        throw std::runtime_error("stack size refused");
    pthread_t thread;
    auto* call = new std::function<void()>(f);
    const int made = pthread_create(
        &thread, &attributes,
        [](void* arg) -> void*
        {
            auto* fn = static_cast<std::function<void()>*>(arg);
            (*fn)();
            delete fn;
            return nullptr;
        },
        call);
    pthread_attr_destroy(&attributes);
    if (made != 0)
    {
        delete call;
        throw std::runtime_error("thread not started");
    }
    pthread_join(thread, nullptr);
}
} // namespace rezazu::test
