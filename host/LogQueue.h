#pragma once

#include "foundation/LoggerConfig.h"

#include <chrono>
#include <utility>

namespace alm::host {

/// Keeps log entries until the host fetches them, between calls.
///
/// An output runs under the logger's lock. There it could neither wait for the GIL, whose holder
/// may be about to log, nor run a handler, which may call the service. Safe from any thread.
class LogQueue : public utils::LineOutput {
public:
    struct Entry {
        /// On the scale of Python's `logging`, as is the threshold.
        int level;
        std::string logger;
        std::string function;
        int line;
        std::chrono::system_clock::time_point time;
        std::string message;
    };

    /// Entries below it are dropped before they are rendered.
    void setThreshold(int level) { threshold_ = level; }

    std::vector<Entry> take() {
        const std::lock_guard lock(mutex_);
        return std::exchange(entries_, {});
    }

    bool matches(const utils::LogParameters& entry) override {
        return levelOf(entry) >= threshold_;
    }

private:
    static int levelOf(const utils::LogParameters& entry) {
        return 10 * static_cast<int>(entry.level);
    }

    void writeLine(const utils::LogParameters& entry, const std::string&,
                   const std::string& message) override {
        const std::lock_guard lock(mutex_);
        entries_.push_back({levelOf(entry), entry.domain, entry.function, entry.line,
                            std::chrono::system_clock::now(), message});
    }

    std::atomic<int> threshold_ = 0;
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

} // namespace alm::host
