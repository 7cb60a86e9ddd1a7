// alm_bench [UNITS] [--benchmark_filter=REGEX]
//
// Prints each workload beside its reference, measured in the same run, as medians and ratios. A
// filter picks workloads by name, for profiling.

#include "Workloads.h"
#include "handlers/BundledHandlers.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace alm::bench {

namespace {

using Measure = double (Workloads::*)();

// One line of the table. The limit is the highest ratio of the workload's time to the reference's
// that passes, so 0.25 asks for a workload four times as fast as its reference.
struct Row {
    const char* name;
    Measure workload;
    const char* referenceName;
    Measure reference;
    double limit;
    int repetitions;
};

// The rows are registered, and so run, in this order on one Workloads object. The last pair adds
// output files to the project, which would change what the rows above measure.
constexpr Row rows[] = {
    {"first update", &Workloads::firstUpdate, "floor", &Workloads::firstUpdateFloor, 3, 5},
    {"reopen unchanged", &Workloads::reopen, "floor", &Workloads::reopenFloor, 3, 5},
    {"update after one edit", &Workloads::updateAfterEdit, "git status", &Workloads::gitStatus,
     0.25, 15},
    {"tree, tree-view builder", &Workloads::tree<true>, "JSON array", &Workloads::treeFloor<true>,
     3, 5},
    {"tree, bucket builder", &Workloads::tree<false>, "JSON array", &Workloads::treeFloor<false>, 3,
     5},
    {"updateStaleness", &Workloads::updateStaleness, "ninja", &Workloads::ninjaWithNothingToDo, 0.5,
     15},
};

constexpr int defaultUnits = 2000;
constexpr int sizeFactor = 4;
// For sizeFactor times the units, a workload may take this many times as long: 5 against 4 allows
// a quarter more than linear growth.
constexpr double growthLimit = 5;
constexpr double kibPerArtifactLimit = 1.5;

/// Milliseconds by benchmark name.
using Medians = std::map<std::string, double>;

// Stands in for the library's own console reporter, so that its lines do not mix with the table.
struct MedianCollector : benchmark::BenchmarkReporter {
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            // The library computes medians only for repeated benchmarks, so a row needs at least
            // two repetitions. The function name is the registered one, without the suffixes for
            // iterations and repetitions, and so matches Row::name.
            if (run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }

    Medians medians;
};

// Several rows share a reference name such as "floor", so the key is made from the workload's
// name, which is unique.
std::string referenceOf(const Row& row) {
    return std::string(row.name) + ", reference";
}

// Registers the rows, runs them and returns their medians. A filter can leave some names out of
// the result.
Medians measure(Workloads& workloads, bool withReferences) {
    const auto add = [&](const std::string& name, Measure measure, int repetitions) {
        benchmark::RegisterBenchmark(name.c_str(),
                                     [&workloads, measure](benchmark::State& state) {
                                         // The workload returns its own time in seconds, which
                                         // leaves its preparation out of the figure. With one
                                         // iteration per repetition, each sample of the median is
                                         // a single run.
                                         for (auto _ : state)
                                             state.SetIterationTime((workloads.*measure)());
                                     })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(repetitions);
    };
    for (const auto& row : rows) {
        add(row.name, row.workload, row.repetitions);
        if (withReferences)
            add(referenceOf(row), row.reference, row.repetitions);
    }
    MedianCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    // The registry is global and its lambdas refer to this Workloads object. Left in place, they
    // would run again in the next call, after that object is gone.
    benchmark::ClearRegisteredBenchmarks();
    return collector.medians;
}

// A figure equal to the limit passes. The blank keeps the columns aligned.
const char* mark(double figure, double limit) {
    return figure <= limit ? " " : "!";
}

void printTable(int units, const Medians& large, const Medians& small) {
    std::printf("%-24s %9s   %-10s %9s  %6s  %7s   %9s %6s\n", "workload", "ms", "reference", "ms",
                "ratio", "at most", "ms at 1/4", "growth");
    for (const auto& row : rows) {
        // A filter may have picked a workload without its reference, or neither, and then there is
        // no ratio to print.
        if (!large.contains(row.name) || !large.contains(referenceOf(row)))
            continue;
        const double time = large.at(row.name);
        const double reference = large.at(referenceOf(row));
        // For example, 400 ms against 90 ms at a quarter of the units is a growth of 4.44, within
        // the limit of 5.
        const double growth = time / small.at(row.name);
        std::printf("%-24s %9.1f   %-10s %9.1f  %6.2f%s %7.2f   %9.1f %6.2f%s\n", row.name, time,
                    row.referenceName, reference, time / reference,
                    mark(time / reference, row.limit), row.limit, small.at(row.name), growth,
                    mark(growth, growthLimit));
    }
    std::printf(
        "\nMedians at %d units. Growth is against %d units, at most %g. \"!\" marks a miss.\n",
        units, units / sizeFactor, growthLimit);
}

void runAll(int units) {
    handlers::installBundledHandlers();
    double kibPerArtifact = 0;
    Medians large;
    {
        // The memory figure comes first, while the process has freed little. The block's end then
        // closes and deletes the large project before the small one is generated.
        Workloads workloads(units);
        kibPerArtifact = workloads.bytesPerArtifact() / 1024;
        large = measure(workloads, true);
    }
    Workloads quarter(units / sizeFactor);
    printTable(units, large, measure(quarter, false));
    std::printf("Memory after the first update: %.2f%s KiB per artifact, at most %g.\n",
                kibPerArtifact, kibPerArtifact <= kibPerArtifactLimit ? "" : "!",
                kibPerArtifactLimit);
}

} // namespace

} // namespace alm::bench

int main(int argc, char** argv) {
    // Takes the flags it knows out of argv, so that what remains can only be the number of units
    // or a mistake.
    benchmark::Initialize(&argc, argv);
    const int units = argc > 1 ? std::atoi(argv[1]) : alm::bench::defaultUnits;
    // Text that is not a number becomes 0 and ends here too. The minimum leaves the quarter-size
    // run at least one unit.
    if (argc > 2 || units < alm::bench::sizeFactor) {
        std::fputs("usage: alm_bench [UNITS, at least 4] [--benchmark_filter=REGEX]\n", stderr);
        return 2;
    }
    try {
        alm::bench::runAll(units);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "alm_bench: %s\n", error.what());
        return 1;
    }
}
