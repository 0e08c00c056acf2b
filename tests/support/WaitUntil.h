#pragma once
// A test thread waiting for the library's workers: it sleeps between looks rather than
// yield, so that it does not take a core from the workers it waits for (the sanitizer
// runs have two).
#include <chrono>
#include <thread>

template <typename Done>
void waitUntil(Done&& done) {
    while (!done()) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}
