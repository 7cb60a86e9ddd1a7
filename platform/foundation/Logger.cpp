/*
 * Carries a log call to the process-wide configuration: an atomic flag decides, without a lock,
 * whether there is anything to do, and write bundles level, logger name and source location into
 * one entry.
 */
#include "foundation/Logger.h"

#include "foundation/LoggerConfig.h"

namespace alm::utils {

const char* logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::DEBUG:
        return "DEBUG";
    case LogLevel::INFO:
        return "INFO";
    case LogLevel::WARN:
        return "WARN";
    case LogLevel::ERROR:
        return "ERROR";
    case LogLevel::FATAL:
        return "FATAL";
    }
    return "NONE";
}

bool Logger::isEnabled() const {
    return LoggerConfig::InitializedFlag;
}

void Logger::write(LogLevel level, LogFormat format, std::span<const LogArgument> arguments) const {
    // The entry only borrows its texts, which outlive the synchronous call below.
    const LogParameters entry{.level = level,
                              .domain = name_,
                              .function = format.where.function_name(),
                              .line = static_cast<std::int32_t>(format.where.line()),
                              .message = format.text};
    LoggerConfig::get()->output(entry, arguments);
}

} // namespace alm::utils
