#pragma once

#include "common/ScopedFlag.h"
#include "common/TempFolder.h"
#include "graph/Graph.h"
#include "main/ArtifactService.h"

namespace alm::test {

/// A real project in a temporary folder, with the bundled handlers. It is opened and reconciled on
/// first use of its service, and closed with the object.
class TestProject : public TempFolder {
public:
    enum class Database { File, Memory };

    /// `settings` is the content of the project file.
    explicit TestProject(std::string_view settings = R"({"name": "Test"})",
                         Database database = Database::File);
    ~TestProject();

    /// Copies another project's files, without its derived data, over this one's.
    void copyFrom(const fl::filesystem::upath& folder);
    void copyExample() { copyFrom(ALM_SOURCE_DIR "/examples/cruise-control"); }

    const ArtifactService::SharedPtr& service();
    gdb::Graph& graph() { return *service()->getGraph(); }
    /// Takes in the changes on disk and runs all pending work.
    void update();
    /// Waits until the stamp of every file of the project vouches for its content. Where no watch
    /// can be had, a scan reports each file again until then, and a verdict on it waits.
    void settle() const;
    /// The same for one file, as where the watch cannot tell whether it was written while read.
    void settle(const std::string& address) const;
    /// The next use opens the project again.
    void close();

    /// The artifact of a file, or of an element in it; a false handle when there is none.
    Artifact artifact(const std::string& address, const std::string& element = {});

    /// The graphText that a first scan of the project's files, as they are now, would give. It
    /// scans a copy, and leaves this project as it is. The files must be readable. For a project
    /// with references by symbol the scan runs in a process of its own, which knows only the
    /// bundled handlers.
    std::string freshScan();

    /// The warnings and errors that the service has shown to the user.
    std::vector<UserMessage> messages;
    /// Their keys, such as "CannotResolveSymbol"; the text for a message without id.
    std::vector<std::string> messageKeys() const;

private:
    Database database_;
    /// For the life of the project, since `reset` connects anew.
    ScopedFlag inMemory_;
    ArtifactService::SharedPtr service_;
    boost::signals2::scoped_connection listener_;
};

} // namespace alm::test
