/*
 * Hands log entries to the registered outputs. The method output takes the time, locks, drops
 * outputs whose owners have let go, and renders the arguments once, when the first output accepts
 * the entry; send then passes the fields to each accepting output. LineOutput gathers them into
 * one finished line, which ConsoleOutput prints. The mutex guards the list of outputs and the
 * fatal handler.
 */
#include "foundation/LoggerConfig.h"

#include "foundation/Placeholders.h"
#include "foundation/Text.h"

#include <cstdio>
#include <ctime>

namespace alm::utils {

namespace {

struct ArgumentText {
    std::string operator()(std::string_view text) const { return std::string(text); }
    std::string operator()(std::u16string_view text) const { return fl::i18n::to_string(text); }
    std::string operator()(std::integral auto number) const { return std::to_string(number); }
};

/// An argument as the outputs receive it; a positional one has no name.
struct Field {
    const char* name;
    std::string value;
};

std::vector<Field> render(const LogParameters& entry, std::string time,
                          std::span<const LogArgument> arguments) {
    std::vector<Field> fields{{LoggerConfig::LEVEL_ARG_NAME, logLevelName(entry.level)},
                              {LoggerConfig::DOMAIN_ARG_NAME, entry.domain},
                              {LoggerConfig::FUNCTION_ARG_NAME, entry.function},
                              {LoggerConfig::LINE_ARG_NAME, std::to_string(entry.line)},
                              {LoggerConfig::TIME_ARG_NAME, std::move(time)},
                              {LoggerConfig::MESSAGE_FMT_ARG_NAME, entry.message}};
    for (const auto& argument : arguments)
        fields.push_back({nullptr, std::visit(ArgumentText{}, argument)});
    return fields;
}

void send(LoggerConfig::Output& output, const LogParameters& entry,
          const std::vector<Field>& fields) {
    // Outside the try block: when beginEntry itself throws, endEntry is not called.
    output.beginEntry(entry);
    try {
        for (const auto& [name, value] : fields)
            output.addArgument(value, name == nullptr, name);
    } catch (...) {
        output.endEntry(entry);
        throw;
    }
    output.endEntry(entry);
}

} // namespace

std::atomic<bool> LoggerConfig::InitializedFlag = false;

// With a minimum of WARN (3), INFO (2) is held back and ERROR (4) passes.
bool LoggerConfig::Output::hasPassedFilters(const LogParameters& entry) const {
    // The lowest minimum filters nothing, not even a level that has no name.
    return minimumLevel_ == LogLevel::DEBUG || entry.level >= minimumLevel_;
}

LoggerConfig* LoggerConfig::get() {
    static auto* const config = new LoggerConfig;
    return config;
}

void LoggerConfig::addOutput(const std::shared_ptr<Output>& output) {
    const std::lock_guard lock(mutex_);
    outputs_.push_back(output);
    // Stays set when the outputs expire later; entries then find an empty list.
    InitializedFlag = true;
}

void LoggerConfig::setFatalHandler(std::function<void()> handler) {
    const std::lock_guard lock(mutex_);
    // The old handler ends up in the parameter, which is destroyed after the lock is released.
    fatalHandler_.swap(handler);
}

void LoggerConfig::output(const LogParameters& entry, std::span<const LogArgument> arguments) {
    if (!InitializedFlag)
        return;

    // Taken before the lock, so that it tells when the entry was made and not how long it waited
    // for another thread's; every output receives the same one.
    auto time = generateTime();
    std::unique_lock lock(mutex_);
    std::vector<Field> fields;
    for (auto next = outputs_.begin(); next != outputs_.end();) {
        const auto output = next->lock();
        if (!output) {
            next = outputs_.erase(next);
            continue;
        }
        ++next;
        if (!output->hasPassedFilters(entry) || !output->matches(entry))
            continue;
        // Rendering always yields the six named fields, so an empty vector means that no output
        // has accepted the entry yet. The time is therefore moved from only once.
        if (fields.empty())
            fields = render(entry, std::move(time), arguments);
        send(*output, entry, fields);
    }

    if (entry.level == LogLevel::FATAL && fatalHandler_) {
        // Copied, because another thread may replace the handler once the lock is gone. Unlocking
        // lets the handler log: the mutex is not recursive.
        const auto handler = fatalHandler_;
        lock.unlock();
        handler();
    }
}

std::string LoggerConfig::generateTime() const {
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::tm utc;
    ::gmtime_r(&now.tv_sec, &utc);

    char text[64];
    const auto size = std::strftime(text, sizeof text, "%FT%T", &utc);
    // Milliseconds are cut, not rounded: 250'999'999 ns gives ".250Z".
    std::snprintf(text + size, sizeof text - size, ".%03ldZ", now.tv_nsec / 1'000'000);
    return text;
}

void LineOutput::beginEntry(const LogParameters&) {
    // The time needs no clearing, since each entry brings a new one.
    arguments_.clear();
}

void LineOutput::addArgument(std::string value, bool positional, const char* name) {
    // Of the named fields only the time is kept; endEntry has the others in its entry.
    if (positional)
        arguments_.push_back(std::move(value));
    else if (std::string_view(name) == LoggerConfig::TIME_ARG_NAME)
        time_ = std::move(value);
}

void LineOutput::endEntry(const LogParameters& entry) {
    writeLine(entry, time_, fl::i18n::replace_placeholders(entry.message, arguments_));
}

void ConsoleOutput::writeLine(const LogParameters& entry, const std::string& time,
                              const std::string& message) {
    // One call writes the whole line, so other threads' stdio output cannot split it.
    std::fprintf(stderr, "%s %s [%s] %s\n", time.c_str(), logLevelName(entry.level), entry.domain,
                 message.c_str());
}

} // namespace alm::utils
