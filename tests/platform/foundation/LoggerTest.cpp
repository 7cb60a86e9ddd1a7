/*
 * Checks the way of a log entry from a logger to the registered outputs: a begin, the fields and
 * arguments one by one, then an end. `Recorder` keeps these calls as text, while `LogCapture`
 * gives finished lines. Outputs, the fatal handler and the initialised flag belong to a
 * configuration shared by all tests, so a test that changes the handler or the flag has to put it
 * back.
 */
#include "foundation/Logger.h"

#include "common/LogCapture.h"
#include "common/ScopedFlag.h"

#include <gmock/gmock.h>

#include <limits>
#include <thread>

namespace alm::test {

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using utils::LoggerConfig;
using utils::LogLevel;
using utils::LogParameters;

constexpr utils::Logger logger("Test");

struct Recorder : LoggerConfig::Output {
    using Output::Output;

    void beginEntry(const LogParameters&) override { calls.push_back("begin"); }
    void addArgument(std::string value, bool positional, const char* name) override {
        // Fails in the middle of an entry, after its begin and before its end.
        if (value == "poison")
            throw std::runtime_error(value);
        // The inner parentheses matter: `name + '='` alone would move the pointer instead of
        // joining texts.
        calls.push_back(positional ? value : name + ('=' + value));
    }
    void endEntry(const LogParameters&) override { calls.push_back("end"); }

    std::vector<std::string> calls;
};

std::shared_ptr<Recorder> addRecorder(LogLevel minimumLevel = LogLevel::DEBUG) {
    auto recorder = std::make_shared<Recorder>(minimumLevel);
    LoggerConfig::get()->addOutput(recorder);
    return recorder;
}

TEST(Logging, EveryAcceptingOutputGetsTheSameFieldsAndArguments) {
    const auto first = addRecorder();
    // Its only owner here lets go at once, and the entry must still reach the outputs registered
    // before and after it.
    addRecorder().reset();
    const auto strict = addRecorder(LogLevel::WARN);
    const auto last = addRecorder(LogLevel::INFO);

    // Holds the line number of the logging call, which therefore has to stay directly below.
    const auto line = std::to_string(__LINE__ + 1);
    logger.info("{0}", u"Größe", "text", std::int64_t{-3}, std::numeric_limits<std::size_t>::max());

    EXPECT_THAT(first->calls,
                ElementsAre("begin", "level=INFO", "domain=Test", HasSubstr("TestBody"),
                            "line=" + line, testing::MatchesRegex("time=.{10}T.{12}Z"),
                            "message={0}", "Größe", "text", "-3", "18446744073709551615", "end"));
    // The time field is compared too, so both outputs must be given the same one.
    EXPECT_EQ(last->calls, first->calls);
    EXPECT_THAT(strict->calls, IsEmpty());
}

TEST(Logging, ALineOutputReplacesThePlaceholdersOfEachEntryAnew) {
    LogCapture log("Test");
    logger.warn("{1} after {0}", "a", "b");
    utils::Logger("Other").error("filtered");
    // Has no arguments, so its placeholder stays. An "a" here would be left over from the first
    // entry.
    logger.log(LogLevel{0}, "{0} stays");
    {
        const ScopedFlag off(LoggerConfig::InitializedFlag, false);
        logger.error("dropped");
    }
    EXPECT_THAT(log.lines(), ElementsAre("WARN b after a", "NONE {0} stays"));
}

TEST(Logging, AFailingOutputIsEndedAndLeavesLoggingUsable) {
    const auto failing = addRecorder();
    LogCapture later;
    EXPECT_THROW(logger.info("{0}", "poison"), std::runtime_error);
    EXPECT_EQ(failing->calls.back(), "end");

    // The failing output is still registered but accepts this text. `later` shows nothing of the
    // broken entry.
    logger.info("next");
    EXPECT_THAT(later.lines(), ElementsAre("INFO next"));
}

TEST(Logging, TheFatalHandlerFollowsFatalEntriesAndMayLog) {
    LogCapture log;
    // Logging from the handler would hang if the logger still held a plain lock while calling it.
    LoggerConfig::get()->setFatalHandler([] { logger.info("handled"); });
    logger.error("bad");
    logger.log(LogLevel::FATAL, "worse");
    LoggerConfig::get()->setFatalHandler({});
    EXPECT_THAT(log.lines(), ElementsAre("ERROR bad", "FATAL worse", "INFO handled"));
}

TEST(Logging, ThreadsLogWholeEntriesWhileOutputsComeAndGo) {
    LogCapture log;
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([] {
            for (int entry = 0; entry < 200; ++entry) {
                // Registers one more output and drops it again in every round, while the other
                // threads are logging.
                const LogCapture passing;
                logger.info("{0}{1}", "a", "b");
            }
        });
    }
    // Destroying a `jthread` joins it, so all 4 * 200 = 800 entries are written before the lines
    // are read.
    threads.clear();
    EXPECT_EQ(log.lines(), std::vector<std::string>(800, "INFO ab"));
}

} // namespace

} // namespace alm::test
