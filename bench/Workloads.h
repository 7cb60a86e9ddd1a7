#pragma once

#include "ReferenceProject.h"
#include "main/ArtifactService.h"

namespace alm::bench {

/// The workloads and their references on one reference project.
///
/// Each returns the seconds of one run. It prepares, untimed, whatever it needs, so any of them can
/// be run alone, and it throws when the service's answer is not the expected one.
class Workloads {
public:
    explicit Workloads(int units) : project_(units) {}
    ~Workloads() { close(); }

    double firstUpdate();
    double firstUpdateFloor();
    double reopen();
    double reopenFloor();
    double updateAfterEdit();
    double gitStatus();
    /// On a graph loaded from the database, as a new process has it.
    template <bool TreeView>
    double tree() {
        return timeTree(TreeView);
    }
    template <bool TreeView>
    double treeFloor() {
        return timeTreeFloor(TreeView);
    }
    /// These two add the tasks' outputs to the project, so they come last.
    double updateStaleness();
    double ninjaWithNothingToDo();

    /// What the first update adds to the process's resident memory. Only a process that has not
    /// freed much yet gives a true figure.
    double bytesPerArtifact();

private:
    /// Opens, reconciles and updates the project, unless it is open.
    ArtifactService& service();
    void close();
    std::string renderTree(bool treeView);
    double timeTree(bool treeView);
    double timeTreeFloor(bool treeView);
    void buildOutputs();
    void recordTasks();

    ReferenceProject project_;
    ArtifactService::SharedPtr service_;
    /// Whether the open service's graph came from the database, rather than from a first scan.
    bool loadedFromDatabase_ = false;
    std::vector<Uuid> tasks_;
};

} // namespace alm::bench
