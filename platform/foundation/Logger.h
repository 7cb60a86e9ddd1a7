#pragma once

#include <array>
#include <cstdint>
#include <source_location>
#include <span>
#include <string_view>
#include <variant>

namespace alm::utils {

enum class LogLevel : std::int32_t { DEBUG = 1, INFO, WARN, ERROR, FATAL };

/// "DEBUG" to "FATAL"; "NONE" for any other value.
const char* logLevelName(LogLevel level);

/// One entry as the outputs see it. The texts are borrowed for the length of the log call.
struct LogParameters {
    LogLevel level;
    const char* domain;
    const char* function;
    std::int32_t line;
    /// The format, its placeholders not yet replaced.
    const char* message;
};

/// An argument of a log call, borrowed and not yet rendered.
using LogArgument =
    std::variant<std::string_view, std::u16string_view, std::int64_t, std::uint64_t>;

/// A format with numbered placeholders, which remembers where it was written.
struct LogFormat {
    LogFormat(const char* format, std::source_location location = std::source_location::current())
        : text(format), where(location) {}

    const char* text;
    std::source_location where;
};

/// A named logger: `logger.info("Moved artifact {0}", address)`.
///
/// It is a constant of its source file, or of its class where that spans several files. Safe from
/// any thread. Arguments are rendered only when an output accepts the entry.
class Logger {
public:
    /// The name must outlive the logger; a literal does.
    explicit constexpr Logger(const char* name) : name_(name) {}

    /// False while the process has no log output. Levels are for the outputs to judge.
    bool isEnabled() const;

    template <class... Arguments>
    void log(LogLevel level, LogFormat format, const Arguments&... arguments) const {
        if (isEnabled())
            write(level, format, std::array<LogArgument, sizeof...(Arguments)>{arguments...});
    }
    void debug(LogFormat format, const auto&... arguments) const {
        log(LogLevel::DEBUG, format, arguments...);
    }
    void info(LogFormat format, const auto&... arguments) const {
        log(LogLevel::INFO, format, arguments...);
    }
    void warn(LogFormat format, const auto&... arguments) const {
        log(LogLevel::WARN, format, arguments...);
    }
    void error(LogFormat format, const auto&... arguments) const {
        log(LogLevel::ERROR, format, arguments...);
    }

private:
    void write(LogLevel level, LogFormat format, std::span<const LogArgument> arguments) const;

    const char* name_;
};

} // namespace alm::utils
