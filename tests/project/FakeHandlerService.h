#pragma once

#include "services/HandlerService.h"

#include <set>

namespace alm::test {

/// A scriptable handler service, installed for the life of the object. With the name "fake" it
/// takes "*.fake" files as the type "fake_file", and has elements of the type "fake_element".
///
///     FakeHandlerService fake;
///     fake.on["analyze"] = [](ArtifactHandler& handler) { throw std::runtime_error("broken"); };
///     project.update();
///     EXPECT_THAT(fake.calls, ElementsAre("analyze a.fake"));
///
/// Unscripted, an analysis finds no elements and every other operation succeeds.
class FakeHandlerService {
public:
    using Addresses = std::vector<std::u16string>;

    /// The id is also its name, and its extension unless one is given.
    explicit FakeHandlerService(std::string id = "fake", std::string extension = {});
    FakeHandlerService(const FakeHandlerService&) = delete;
    ~FakeHandlerService();

    /// For an analysis: reads the file as the bundled handlers do, once and through the storage.
    static std::string readContent(ArtifactHandler& handler);
    /// For an analysis: adds an element that is contained in `parent`, the file or an element.
    Artifact addElement(ArtifactHandler& handler, const Artifact& parent,
                        const std::u16string& address) const;

    const std::string name;
    const std::string fileType = name + "_file";
    const std::string elementType = name + "_element";

    /// Every handler operation so far, as "operation address". The operations are analyze, open,
    /// save, load, close, resolve and redirect.
    std::vector<std::string> calls;
    /// By operation: runs after the call is recorded, and may throw.
    std::map<std::string, std::function<void(ArtifactHandler&)>> on;

    /// Where set, these give the answers: the file's type, the unsaved artifacts, and the element
    /// addresses. Each may throw.
    std::function<std::string(const std::u16string& address)> getFileType;
    std::function<std::vector<Artifact>(ArtifactFactory&)> dirty;
    std::function<Addresses(const std::vector<Slot>&)> resolve;
    std::function<Addresses(const Addresses&)> redirect;

    /// The addresses of the files that are loaded.
    std::set<std::u16string> loaded;
};

} // namespace alm::test
