// Writes to its standard output the graphText of a first scan of a copy of the project in the
// folder given. The search path belongs to the process, so only a process of its own sees none of
// the folders of the projects that its caller has open.

#include "common/GraphText.h"
#include "project/TestProject.h"

#include <filesystem>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Usage: fresh_scan PROJECT_FOLDER\n";
        return 2;
    }
    alm::test::TestProject copy("{}", alm::test::TestProject::Database::Memory);
    copy.copyFrom(argv[1]);
    // A lookup reads the working directory, so one in the project has its place in the copy.
    const auto folder = std::filesystem::current_path().lexically_relative(argv[1]);
    if (!folder.empty() && *folder.begin() != "..")
        std::filesystem::current_path(copy.root() / folder);
    // Without processEvents, which would deliver the copy's own writes as changes.
    copy.service()->updateArtifacts();
    std::cout << alm::test::graphText(copy.graph());
    return std::cout.flush() ? 0 : 1;
}
