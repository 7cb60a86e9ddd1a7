#pragma once

#include "foundation/LoggerConfig.h"

namespace alm::test {

/// Collects log entries as "LEVEL message" while it lives.
class LogCapture {
public:
    /// With a name, only the entries of that logger.
    explicit LogCapture(std::string logger = {})
        : output_(std::make_shared<Output>(std::move(logger))) {
        utils::LoggerConfig::get()->addOutput(output_);
    }

    std::vector<std::string>& lines() { return output_->lines; }
    /// The function that wrote each line.
    const std::vector<std::string>& functions() const { return output_->functions; }

private:
    struct Output : utils::LineOutput {
        explicit Output(std::string logger) : logger(std::move(logger)) {}

        bool matches(const utils::LogParameters& entry) override {
            return logger.empty() || logger == entry.domain;
        }
        void writeLine(const utils::LogParameters& entry, const std::string&,
                       const std::string& message) override {
            lines.push_back(utils::logLevelName(entry.level) + (" " + message));
            functions.emplace_back(entry.function);
        }

        std::string logger;
        std::vector<std::string> lines;
        std::vector<std::string> functions;
    };

    std::shared_ptr<Output> output_;
};

} // namespace alm::test
