/*
 * Times the service's operations and the references they are compared with, all on one generated
 * project. service() opens the project when needed and close() lets go of it, so a workload
 * chooses its starting state by calling these before its clock starts. Checks of the answers
 * mostly run after the clock has stopped. The staleness pair shares outputs built once by ninja,
 * and the floors share a database in the scratch folder.
 */
#include "Workloads.h"

#include "Floors.h"
#include "foundation/Features.h"
#include "foundation/MainLoop.h"
#include "foundation/Text.h"
#include "graph/Graph.h"
#include "services/ProjectServicePlatform.h"
#include "staleness/EvidenceBuilder.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

namespace alm::bench {

namespace {

namespace fs = std::filesystem;
using artifactservice::staleness::EvidenceBuilder;
using nlohmann::json;

// The steady clock does not jump when the system time is set.
double secondsOf(const auto& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// For work that a process does when it starts. It then gets its memory from the system, which
/// costs far more than using again what an earlier run has freed.
double secondsFromStart(const auto& work) {
    // Hands freed heap memory back to the system, so that the timed work has to ask for it again.
    malloc_trim(0);
    return secondsOf(work);
}

void expect(bool condition, const std::string& what) {
    if (!condition)
        throw std::runtime_error("Expected that " + what + ".");
}

/// Runs git or ninja in a folder, without its output.
void run(const char* program, const fs::path& folder, std::vector<const char*> arguments = {}) {
    // Both programs take -C to change folder first. The list ends with a null pointer, as the
    // spawn call requires.
    arguments.insert(arguments.begin(), {program, "-C", folder.c_str()});
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard error stays connected, so a failing program's message is still seen.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // posix_spawnp returns its error instead of setting errno. The same variable later takes the
    // child's exit status, so zero means that the program both started and succeeded.
    int status = posix_spawnp(&child, program, &actions, nullptr,
                              const_cast<char**>(arguments.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (status == 0)
        waitpid(child, &status, 0);
    expect(status == 0, std::string(program) + " succeeds");
}

double residentBytes() {
    double total = 0;
    double resident = 0;
    // The first two fields are the total and the resident size, counted in pages.
    std::ifstream("/proc/self/statm") >> total >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Throws when work is left over, so that a half-finished update is not taken for a fast one.
void update(ArtifactService& service) {
    utils::MainLoop::processEvents();
    service.updateArtifacts();
    expect(service.getNumPendingTransactions() == 0, "an update leaves nothing pending");
}

} // namespace

ArtifactService& Workloads::service() {
    if (!service_) {
        // Has to be asked before the service is opened, as the folder tells a saved project from a
        // new one only until then.
        loadedFromDatabase_ = fs::exists(project_.root() / ".alm");
        service_ = ArtifactService::get(project_.root());
        service_->reconcile(false);
        update(*service_);
    }
    return *service_;
}

// Also called when nothing is open, as by the destructor after a filtered run.
void Workloads::close() {
    ProjectServicePlatform::close(project_.root());
    service_.reset();
}

double Workloads::firstUpdate() {
    close();
    // The recorded tasks are lost with the database, so their ids must not be used again. The next
    // updateStaleness() records new ones.
    tasks_.clear();
    fs::remove_all(project_.root() / ".alm");
    const double seconds = secondsFromStart([&] { service(); });
    for (const auto& relationship : service().getGraph()->getModel().query<Relationship>())
        expect(relationship.getIsConnected(), "every link is resolved");
    return seconds;
}

double Workloads::firstUpdateFloor() {
    // scanFloor adds to a table that already exists, so an old database would grow with each
    // repetition.
    fs::remove(project_.scratch("floor.db"));
    return secondsFromStart([&] { scanFloor(project_, project_.scratch("floor.db")); });
}

double Workloads::reopen() {
    // Makes sure that there is a saved database, whichever workloads ran before. The second call,
    // after closing, is the one that counts.
    service();
    close();
    return secondsFromStart([&] { service(); });
}

double Workloads::reopenFloor() {
    // A filter may have left out the workload that fills this database. Filling it here is not
    // timed.
    if (!fs::exists(project_.scratch("floor.db")))
        firstUpdateFloor();
    return secondsFromStart([&] { bench::reopenFloor(project_, project_.scratch("floor.db")); });
}

double Workloads::updateAfterEdit() {
    // Takes up edits that other workloads have left behind, so the timed update finds exactly one
    // changed file.
    update(service());
    project_.editModel();
    return secondsOf([&] { update(service()); });
}

double Workloads::gitStatus() {
    const auto& root = project_.root();
    if (!fs::exists(root / ".git")) {
        // Keeps the service's own database out of what git has to look at.
        project_.write(".gitignore", ".alm\n");
        run("git", root, {"init", "--quiet"});
        run("git", root, {"add", "."});
        // The settings make the commit independent of the user's configuration: it needs no
        // identity or signing key, and no collection of garbage starts during the measurement.
        run("git", root,
            {"-c", "user.name=bench", "-c", "user.email=bench@localhost", "-c", "gc.auto=0", "-c",
             "commit.gpgSign=false", "commit", "--message=Reference"});
    }
    project_.editModel();
    return secondsOf([&] { run("git", root, {"status"}); });
}

std::string Workloads::renderTree(bool treeView) {
    // The switch is global, so its former value is put back after the call.
    const bool before = features::ALMTransformToTree2.exchange(treeView);
    auto answer = service().serviceCall("transformToTree", json::object());
    features::ALMTransformToTree2 = before;
    return std::move(answer["result"].get_ref<std::string&>());
}

double Workloads::timeTree(bool treeView) {
    // A client mostly asks for the tree of a project that was opened before, whose graph is loaded
    // from the database: in an order of its own, and without the first scan's fresh memory.
    if (!loadedFromDatabase_) {
        service();
        close();
    }
    // The update also empties the cache of query results, as it would before a client's call.
    update(service());
    return secondsOf([&] { renderTree(treeView); });
}

double Workloads::timeTreeFloor(bool treeView) {
    // Getting and parsing the service's answer is left out of the time. The floor then only copies
    // the nodes member by member into a new array and writes that as text.
    const auto text = renderTree(treeView);
    const auto nodes = json::parse(text);
    return secondsOf([&] {
        json array = json::array();
        for (const auto& node : nodes) {
            json object;
            for (auto member = node.begin(); member != node.end(); ++member)
                object[member.key()] = *member;
            array.push_back(std::move(object));
        }
        // Comparing the lengths notices a lost node or member, whatever order the members come in.
        expect(array.dump().size() == text.size(), "the floor writes the same array");
    });
}

// Runs ninja once per project; the manifest's existence shows that this has been done.
void Workloads::buildOutputs() {
    const auto manifest = project_.scratch("build.ninja");
    if (fs::exists(manifest))
        return;
    std::ofstream file(manifest);
    // Paths in the manifest are relative to the scratch folder, which holds the project in
    // "project", hence the prefix on inputs and outputs.
    file << "rule make\n  command = echo $out > $out\n";
    for (const auto& task : project_.tasks()) {
        file << "build project/" << task.output << ": make";
        for (const auto& input : task.inputs)
            file << " project/" << input;
        file << '\n';
    }
    // Writes out what is still buffered before ninja reads the manifest.
    file.close();
    run("ninja", manifest.parent_path());
}

// The order matters: the outputs are built, the update brings them into the graph, and then the
// evidence names them by address.
void Workloads::recordTasks() {
    buildOutputs();
    update(service());
    // One commit in place of thousands that each wait for the disk.
    auto transaction = service().getGraph()->getModel().beginTransaction();
    for (const auto& task : project_.tasks()) {
        const auto builder = std::make_shared<EvidenceBuilder>("make", task.output);
        std::vector<EvidenceBuilder::AddressPair> inputs;
        for (const auto& input : task.inputs)
            inputs.push_back({fl::i18n::to_ustring(input)});
        builder->setInputsByAddress(inputs);
        builder->setOutputsByAddress({{fl::i18n::to_ustring(task.output)}});
        tasks_.push_back(service().addTaskEvidence(builder));
    }
    transaction.commit();
}

double Workloads::updateStaleness() {
    if (tasks_.empty())
        recordTasks();
    ArtifactService::StalenessStatuses statuses;
    const double seconds =
        secondsOf([&] { statuses = service().updateStaleness(tasks_, {StalenessType::All}); });
    // Comparing the sizes as well keeps an empty or shortened answer from passing as up to date.
    expect(statuses.size() == tasks_.size() &&
               std::ranges::none_of(statuses, [](const auto& status) { return status.Stale; }),
           "every task is up to date");
    return seconds;
}

double Workloads::ninjaWithNothingToDo() {
    // The first call does the whole build, untimed, so the timed run has only to find that nothing
    // changed.
    buildOutputs();
    return secondsOf([&] { run("ninja", project_.scratch("")); });
}

// Has to run before anything else opens the service; otherwise nothing is loaded between the two
// readings and the difference is near zero.
double Workloads::bytesPerArtifact() {
    const double before = residentBytes();
    const auto graph = service().getGraph();
    const double added = residentBytes() - before;
    return added / static_cast<double>(graph->getModel().query<Artifact>().size());
}

} // namespace alm::bench
