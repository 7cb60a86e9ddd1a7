/*
 * Backs a FakeHandlerService with an IHandlerService that is installed in the
 * HandlerServiceManager. The factories and handlers it creates refer to the one fake, so its
 * scripts, recorded calls and loaded addresses are shared between them. Scripts are looked up at
 * the time of the call, so a test may set or change them after a handler exists. The fake must
 * outlive the factories and handlers made for it.
 */
#include "project/FakeHandlerService.h"

#include "foundation/Text.h"
#include "services/HandlerServiceManager.h"

namespace alm::test {

namespace {

class Factory : public ArtifactFactory {
public:
    Factory(FakeHandlerService& fake, const ArtifactStorage& storage,
            const gdb::Graph::SharedPtr& graph)
        : ArtifactFactory(storage, graph), fake_(fake) {}

    std::string getFileType(const std::u16string& address) override {
        return fake_.getFileType ? fake_.getFileType(address) : fake_.fileType;
    }
    // The script is given this factory. Without a script, nothing is reported as unsaved.
    std::vector<Artifact> createOrGetDirtyArtifacts() override {
        return fake_.dirty ? fake_.dirty(*this) : std::vector<Artifact>();
    }

private:
    FakeHandlerService& fake_;
};

class Handler : public ArtifactHandler {
public:
    Handler(FakeHandlerService& fake, const Artifact& artifact, const gdb::Graph::SharedPtr& graph)
        : ArtifactHandler(artifact, graph), fake_(fake) {}

    void analyze() override { call("analyze"); }
    // Does not go through call(), so a read made by an analysis leaves no entry in the recorded
    // calls.
    std::string read() { return readContent(1 << 20); }
    void open() override { call("open"); }
    void save() override { call("save"); }

    bool isFileLoaded() override { return fake_.loaded.contains(getArtifact().getAddress()); }
    // The address is entered before the script runs, so a "load" script that throws still leaves
    // the file marked as loaded. closeFile() removes it first in the same way.
    void loadFile() override {
        fake_.loaded.insert(getArtifact().getAddress());
        call("load");
    }
    void closeFile() override {
        fake_.loaded.erase(getArtifact().getAddress());
        call("close");
    }

    // The "resolve" entry of `on` runs first and may throw, in which case the `resolve` function
    // is not asked.
    FakeHandlerService::Addresses resolveElementAddresses(const std::vector<Slot>& slots) override {
        call("resolve");
        return fake_.resolve ? fake_.resolve(slots)
                             : ArtifactHandler::resolveElementAddresses(slots);
    }
    FakeHandlerService::Addresses
    redirectElementAddresses(const FakeHandlerService::Addresses& addresses) override {
        call("redirect");
        return fake_.redirect ? fake_.redirect(addresses)
                              : ArtifactHandler::redirectElementAddresses(addresses);
    }

private:
    void call(const std::string& operation) {
        fake_.calls.push_back(operation + ' ' + fl::i18n::to_string(getArtifact().getAddress()));
        // A copy, since a script may replace itself.
        if (const auto script = fake_.on[operation])
            script(*this);
    }

    FakeHandlerService& fake_;
};

class Service : public IHandlerService {
public:
    Service(FakeHandlerService& fake, const std::string& extension)
        : fake_(fake),
          metaData_({.id = fake.name,
                     .extensions = {extension},
                     .fileTypes = {fake.fileType},
                     .elementTypes = {fake.elementType},
                     .elementResolution = true}) {}

    const HandlerServiceMetaData& getMetaData() const override { return metaData_; }
    std::unique_ptr<ArtifactFactory>
    createArtifactFactory(const ArtifactStorage& storage,
                          const gdb::Graph::SharedPtr& graph) override {
        return std::make_unique<Factory>(fake_, storage, graph);
    }
    std::shared_ptr<ArtifactHandler>
    createArtifactHandler(const Artifact& artifact, const gdb::Graph::SharedPtr& graph) override {
        return std::make_shared<Handler>(fake_, artifact, graph);
    }

private:
    FakeHandlerService& fake_;
    HandlerServiceMetaData metaData_;
};

} // namespace

FakeHandlerService::FakeHandlerService(std::string id, std::string extension)
    : name(std::move(id)) {
    // The initializers of name, fileType and elementType have run by now, so Service can copy them
    // into its metadata.
    HandlerServiceManager::get().install(
        std::make_shared<Service>(*this, extension.empty() ? name : extension));
}

FakeHandlerService::~FakeHandlerService() {
    HandlerServiceManager::get().uninstall(name);
}

std::string FakeHandlerService::readContent(ArtifactHandler& handler) {
    // The cast is unchecked: the handler must be one that a FakeHandlerService created.
    return static_cast<Handler&>(handler).read();
}

Artifact FakeHandlerService::addElement(ArtifactHandler& handler, const Artifact& parent,
                                        const std::u16string& address) const {
    // The element is created in the parent's file even if the parent is itself an element. The
    // nesting is expressed by the Contains link alone.
    const auto element =
        Artifact::Builder{elementType, address, address}.createElement(parent.getFile());
    handler.getGraph()->addRelationship(parent, RelationshipType::Contains, element);
    return element;
}

} // namespace alm::test
