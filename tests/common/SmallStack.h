#pragma once

#include <gtest/gtest.h>

#include <pthread.h>

#include <functional>

namespace alm::test {

/// Runs a function on a thread with so little stack that recursion by depth could not go
/// unnoticed: 128 KiB, where a few thousand frames overflow it.
inline void runOnSmallStack(std::function<void()> work) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 128 * 1024);
    const auto run = [](void* work) -> void* {
        (*static_cast<std::function<void()>*>(work))();
        return nullptr;
    };
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &work), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

} // namespace alm::test
