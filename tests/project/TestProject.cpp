#include "project/TestProject.h"

#include "common/GraphText.h"
#include "foundation/File.h"
#include "foundation/MainLoop.h"
#include "foundation/Text.h"
#include "handlers/BundledHandlers.h"
#include "services/ProjectService.h"
#include "services/ProjectServicePlatform.h"
#include "services/SearchPath.h"
#include "storage/StorageHelper.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <thread>

namespace alm::test {

namespace {

namespace fs = std::filesystem;

/// Takes an open project's folders off the process's search path while it lives. They come back at
/// the same place, and the project does not notice unless it updates meanwhile.
class OffTheSearchPath {
public:
    explicit OffTheSearchPath(const fs::path& root)
        : owner_(dynamic_cast<const void*>(ProjectService::get(root).get())) {
        if (owner_)
            folders_ = searchPath_.setFolders(owner_, {});
    }
    OffTheSearchPath(const OffTheSearchPath&) = delete;
    ~OffTheSearchPath() {
        if (owner_)
            searchPath_.setFolders(owner_, std::move(folders_));
    }

private:
    SearchPathManager& searchPath_ = Zdispatcher::getDispatcher().GetMainSearchPathManager();
    const void* owner_;
    SearchPathManager::Folders folders_;
};

bool usesSymbols(const gdb::Graph& graph) {
    return std::ranges::any_of(graph.getModel().query<Relationship>(), [](const auto& link) {
        const auto slot = link.getSlot();
        return slot && slot.getResolutionType() == ResolutionType::Symbol;
    });
}

/// What the program wrote to its standard output. Throws unless it ran and exited with 0.
std::string outputOf(std::vector<std::string> arguments) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    const int failed = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);

    std::string output;
    char buffer[1 << 16];
    for (ssize_t size; !failed && (size = ::read(pipe[0], buffer, sizeof buffer)) != 0;) {
        if (size > 0)
            output.append(buffer, static_cast<std::size_t>(size));
        else if (errno != EINTR)
            break;
    }
    ::close(pipe[0]);
    int status = 0;
    if (failed || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        throw std::runtime_error(arguments[0] + " failed on " + arguments[1] + '.');
    return output;
}

void waitUntilSettled(const fs::path& file) {
    while (!fl::filesystem::FileStamp::of(file)->isSettled())
        std::this_thread::yield();
}

/// Leaves out the derived data, links and special files. What begins with a dot is no project file,
/// but a lookup may read it, as in a folder ".shared" on the search path.
void copyTree(const fs::path& from, const fs::path& to, bool top = true) {
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from)) {
        const auto name = entry.path().filename();
        if ((top && name == ".alm") || entry.is_symlink())
            continue;
        if (entry.is_directory())
            copyTree(entry.path(), to / name, false);
        else if (entry.is_regular_file())
            fs::copy_file(entry.path(), to / name, fs::copy_options::overwrite_existing);
    }
}

} // namespace

TestProject::TestProject(std::string_view settings, Database database)
    : database_(database),
      inMemory_(ArtifactService::GblStartupCfg_MemoryGraphOnly, database == Database::Memory) {
    handlers::installBundledHandlers();
    write("alm-project.json", settings);
}

TestProject::~TestProject() {
    close();
}

void TestProject::copyFrom(const fl::filesystem::upath& folder) {
    copyTree(folder, root());
}

const ArtifactService::SharedPtr& TestProject::service() {
    if (!service_) {
        // A younger project may have set the flag for itself.
        const ScopedFlag inMemory(ArtifactService::GblStartupCfg_MemoryGraphOnly,
                                  database_ == Database::Memory);
        auto service = ArtifactService::get(root());
        listener_ = service->onAnyUserNotification([this](const UserMessage& message) {
            if (message.getType() != UserMessage::Type::Status)
                messages.push_back(message);
        });
        service->reconcile(false);
        service_ = std::move(service);
    }
    return service_;
}

void TestProject::update() {
    // A copy, since a listener may close the project.
    const auto current = service();
    utils::MainLoop::processEvents();
    current->updateArtifacts();
}

void TestProject::settle() const {
    for (auto entry = fs::recursive_directory_iterator(root());
         entry != fs::recursive_directory_iterator(); ++entry) {
        if (entry->path().filename().native().starts_with('.'))
            entry.disable_recursion_pending();
        else if (entry->is_regular_file())
            waitUntilSettled(entry->path());
    }
}

void TestProject::settle(const std::string& address) const {
    waitUntilSettled(root() / address);
}

void TestProject::close() {
    listener_.disconnect();
    ProjectServicePlatform::close(root());
    service_.reset();
}

Artifact TestProject::artifact(const std::string& address, const std::string& element) {
    const artifactservice::StorageHelper storages(service()->getGraph());
    auto id = Artifact::createFileId(fl::i18n::to_ustring(address),
                                     storages.getStorages(false).at(0).getUuid());
    if (!element.empty())
        id = Artifact::createElementId(fl::i18n::to_ustring(element), id);
    return graph().getIndex<Artifact>().findById(id);
}

std::string TestProject::freshScan() {
    // The search path belongs to the process, so only a process of its own sees just the copy's.
    if (usesSymbols(graph()))
        return outputOf({FRESH_SCAN_PROGRAM, root().string()});
    // A copy in this process also keeps its files from this project's symbols.
    const OffTheSearchPath hidden(root());
    TestProject copy("{}", Database::Memory);
    copy.copyFrom(root());
    // Without processEvents, which would also deliver this project's changes.
    copy.service()->updateArtifacts();
    return graphText(copy.graph());
}

std::vector<std::string> TestProject::messageKeys() const {
    std::vector<std::string> keys;
    for (const auto& message : messages) {
        keys.push_back(message.getId() ? message.getId()->key
                                       : fl::i18n::to_string(message.getText()));
    }
    return keys;
}

} // namespace alm::test
