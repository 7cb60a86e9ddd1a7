#pragma once

#include "foundation/Logger.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace alm::utils {

/// The process's log outputs. Safe from any thread; entries never interleave on an output.
class LoggerConfig {
public:
    /// Receives an entry as beginEntry, the six named fields, the positional arguments, endEntry.
    /// These calls run under the configuration's lock, so an output must not log. The same goes
    /// for its destructor: an output that is released during an entry lives to the entry's end.
    class Output {
    public:
        explicit Output(LogLevel minimumLevel = LogLevel::DEBUG) : minimumLevel_(minimumLevel) {}
        virtual ~Output() = default;

        bool hasPassedFilters(const LogParameters& entry) const;
        virtual bool matches(const LogParameters&) { return true; }
        virtual void beginEntry(const LogParameters& entry) = 0;
        /// `name` is null for a positional argument.
        virtual void addArgument(std::string value, bool positional, const char* name) = 0;
        /// Also called when addArgument threw.
        virtual void endEntry(const LogParameters& entry) = 0;

    private:
        LogLevel minimumLevel_;
    };

    static constexpr const char* LEVEL_ARG_NAME = "level";
    static constexpr const char* DOMAIN_ARG_NAME = "domain";
    static constexpr const char* FUNCTION_ARG_NAME = "function";
    static constexpr const char* LINE_ARG_NAME = "line";
    static constexpr const char* TIME_ARG_NAME = "time";
    static constexpr const char* MESSAGE_FMT_ARG_NAME = "message";

    /// Nothing is written while this is false. Adding an output sets it.
    static std::atomic<bool> InitializedFlag;

    /// Never destroyed, so that the destructors of static objects may log.
    static LoggerConfig* get();

    /// The output is held weakly: it receives entries for as long as its owner keeps it.
    void addOutput(const std::shared_ptr<Output>& output);
    /// Called after every FATAL entry, with no lock held.
    void setFatalHandler(std::function<void()> handler);

    void output(const LogParameters& entry, std::span<const LogArgument> arguments);
    /// The present time in UTC, such as "2024-05-17T09:30:00.250Z".
    std::string generateTime() const;

private:
    std::mutex mutex_;
    std::vector<std::weak_ptr<Output>> outputs_;
    std::function<void()> fatalHandler_;
};

/// An output that wants each entry whole, with its placeholders replaced.
class LineOutput : public LoggerConfig::Output {
public:
    using Output::Output;

    void beginEntry(const LogParameters& entry) final;
    void addArgument(std::string value, bool positional, const char* name) final;
    void endEntry(const LogParameters& entry) final;

protected:
    virtual void writeLine(const LogParameters& entry, const std::string& time,
                           const std::string& message) = 0;

private:
    std::string time_;
    std::vector<std::string> arguments_;
};

/// Writes "time LEVEL [logger] message" lines to the standard error stream.
class ConsoleOutput : public LineOutput {
public:
    using LineOutput::LineOutput;

protected:
    void writeLine(const LogParameters& entry, const std::string& time,
                   const std::string& message) override;
};

} // namespace alm::utils
