/*
 * Writes a graph as sorted lines of text in which items go by readable names, so that graphs can
 * be compared as strings. GraphWriter walks the storages, artifacts, links, shared properties and
 * tasks and collects their lines; then it masks the storage folders, sorts and joins. The helpers
 * above it turn empty values into empty text, which keeps unset fields out of the lines.
 */
#include "common/GraphText.h"

#include "foundation/Text.h"

#include <boost/algorithm/string/join.hpp>
#include <boost/algorithm/string/replace.hpp>

#include <algorithm>

namespace alm::test {

namespace {

using fl::i18n::to_string;

/// " name=value", or nothing for an empty value.
std::string field(const std::string& name, const std::string& value) {
    return value.empty() ? "" : ' ' + name + '=' + value;
}

std::string flag(const std::string& name, bool set) {
    return set ? ' ' + name : "";
}

// Two values give "[a][b]". An empty list gives empty text, so that field() drops it altogether.
std::string list(const auto& values) {
    std::string text;
    for (const auto& value : values)
        text += '[' + to_string(value) + ']';
    return text;
}

std::string entries(const CustomData& data) {
    std::string text;
    for (const auto& [key, value] : data)
        text += '[' + to_string(key) + ": " + to_string(value) + ']';
    return text;
}

// Whatever is not a task is taken for an artifact. An element is named through its parent, down to
// the file: an element f in the file a.x of the storage "main" is "main:a.x#f", and an element g
// inside that is "main:a.x#f#g".
std::string nameOf(const Item& item) {
    if (!item)
        return "(none)";
    if (const auto task = item.as<TaskEvidence>())
        return "task:" + task.getType() + '/' + task.getCustomId();
    const auto artifact = item.as<Artifact>();
    const auto address = to_string(artifact.getAddress());
    if (artifact.getIsElement())
        return nameOf(artifact.getParentArtifact()) + '#' + address;
    return artifact.getStorage().getCustomId() + ':' + address;
}

// Relies on the enum's values running from 1 to 4 in the order of the names: 1 gives names[0],
// "requires", and 4 gives "traces". A new type needs its name added here.
std::string nameOf(RelationshipType type) {
    constexpr const char* names[] = {"requires", "contains", "derives", "traces"};
    return names[static_cast<int>(type) - 1];
}

class GraphWriter {
public:
    GraphWriter(const gdb::Graph& graph, Uuids uuids) : model_(graph.getModel()), uuids_(uuids) {}

    // Meant to be called once for each writer, since the lines pile up in lines_ and are not
    // cleared.
    std::string write() {
        writeAll<ArtifactStorage>();
        writeAll<Artifact>();
        writeAll<Relationship>();
        writeAll<SharedProperty>();
        writeAll<TaskEvidence>();
        for (const auto& artifact : model_.query<Artifact>())
            writeOrder(artifact);
        for (const auto& task : model_.query<TaskEvidence>())
            writeOrder(task);

        // Masking needs all lines to be there, and it has to come before the sort: sorted with the
        // real folders, the lines could change their order from one folder to another.
        for (const auto& storage : model_.query<ArtifactStorage>())
            maskFolder(to_string(storage.getCustomData(ArtifactStorage::addressKey)));
        std::ranges::sort(lines_);
        return boost::join(lines_, "");
    }

private:
    template <class T>
    void writeAll() {
        // The type of the element picks the overload of write. The order in which the query yields
        // elements does not matter, as the lines are sorted later.
        for (const auto& element : model_.query<T>())
            write(element);
    }

    void write(const ArtifactStorage& storage) {
        add("storage " + storage.getCustomId() + field("type", storage.getType()) +
            field("derivedFolders", list(storage.getDerivedFolders())) +
            field("searchPath", list(storage.getZORBINSearchPath())) + dataAndUuid(storage));
    }

    void write(const Artifact& artifact) {
        add("artifact " + nameOf(artifact) + field("type", artifact.getType()) +
            field("label", to_string(artifact.getLabel())) +
            flag("derived", artifact.getIsDerived()) + field("checksum", artifact.getChecksum()) +
            field("status", toString(artifact.getLastAnalysisStatus())) +
            field("info", to_string(artifact.getLastAnalysisInfo())) + dataAndUuid(artifact));
    }

    void write(const Relationship& relationship) {
        add("link " + nameOf(relationship.getSourceItem()) + ' ' + describe(relationship) +
            uuidOf(relationship));
    }

    /// The order of the links that an item holds, which the tree follows. That of the links that
    /// reach an item follows the order in which their files were analysed, and is left out.
    void writeOrder(const Item& item) {
        // A single link has no order worth a line. The links share one line because sorting the
        // lines would destroy an order spread over several: links to b and then c give "order
        // main:a [requires main:b][requires main:c]".
        const auto relationships = item.getOutgoingRelationships();
        if (relationships.size() < 2)
            return;
        std::string order;
        for (const auto& relationship : relationships)
            order += '[' + describe(relationship) + ']';
        add("order " + nameOf(item) + ' ' + order);
    }

    static std::string describe(const Relationship& relationship) {
        auto text =
            nameOf(relationship.getType()) + ' ' + nameOf(relationship.getDestinationItem());
        // Only a link with a slot gets these details. The handledBy field is then present even
        // without a handling artifact, as nameOf gives "(none)" and not empty text.
        if (const auto slot = relationship.getSlot()) {
            const bool bySymbol = slot.getResolutionType() == ResolutionType::Symbol;
            text += field(bySymbol ? "symbol" : "address", to_string(slot.getParentAddress())) +
                    field("element", to_string(slot.getElementAddress())) +
                    field("extensions", list(slot.getTarget().criteria.fileExtensions)) +
                    field("handledBy", nameOf(slot.getHandlingArtifact()));
        }
        return text;
    }

    // The property has a line of its own even when nothing is associated with it, and then one
    // more for each associated item.
    void write(const SharedProperty& property) {
        const auto head = "property " + property.getName() + '=' + resolve(property.getValue());
        add(head + dataAndUuid(property));
        for (const auto& item : property.getAssociations())
            add(head + " of " + nameOf(item));
    }

    void write(const TaskEvidence& task) {
        const auto head = nameOf(task);
        add(head + flag("directStale", task.getDirectStale()) +
            flag("transitiveStale", task.getTransitiveStale()) +
            flag("queryStale", task.getQueryStale()) + dataAndUuid(task));
        // Each baseline entry gets its own line that repeats the task's name, so a difference in
        // one entry shows up as a difference in one line.
        for (const auto& entry : task.getArtifactBaseline()) {
            add(head + " artifact " + nameOf(entry.getReference()) +
                field("checksum", entry.getChecksum()));
        }
        for (const auto& entry : task.getTaskBaseline())
            add(head + " after " + nameOf(entry.getReference()));
        for (const auto& entry : task.getQueryBaseline())
            add(head + " query " + describe(entry));
    }

    std::string describe(const QueryBaselineEntry& entry) const {
        auto text = to_string(entry.getQuery().getName());
        for (const auto& [name, value] : entry.getQuery().getParameters())
            text += field(to_string(name), resolve(value));
        // The checksum comes from uuids.
        const bool hidden = uuids_ == Uuids::Hidden && !entry.getChecksum().empty();
        return text + field("checksum", hidden ? "(hidden)" : entry.getChecksum());
    }

    /// The name of the item whose uuid the text is; any other text as it stands.
    std::string resolve(const std::u16string& text) const {
        // A text that is no uuid makes the parser throw, and is returned from the catch. A uuid
        // that leads to no item becomes "(none)" when uuids are hidden, since its digits would
        // differ from run to run; otherwise it stays as it is.
        try {
            const auto item = model_.findElement(uuidFromUString(text)).as<Item>();
            return item || uuids_ == Uuids::Hidden ? nameOf(item) : to_string(text);
        } catch (const std::runtime_error&) {
            return to_string(text);
        }
    }

    std::string dataAndUuid(const CustomDataHolder& holder) const {
        return field("data", entries(holder.getCustomData())) + uuidOf(holder);
    }

    std::string uuidOf(const qf::zero::ModelElement& element) const {
        // A nil uuid is left out even when uuids are shown.
        const bool shown = uuids_ == Uuids::Shown && !element.getUuid().is_nil();
        return shown ? field("uuid", uuidToString(element.getUuid())) : "";
    }

    void maskFolder(const std::string& folder) {
        // Only an absolute path is masked, so an empty or relative address changes nothing. With
        // the folder "/tmp/t1", the text "/tmp/t1/a.x" becomes "<root>/a.x".
        if (!folder.starts_with('/'))
            return;
        for (auto& line : lines_)
            boost::replace_all(line, folder, "<root>");
    }

    // Each line brings its own line end, which is why write() joins them with nothing in between;
    // a graph without elements gives empty text.
    void add(const std::string& line) { lines_.push_back(line + '\n'); }

    // Held by reference, so the graph must outlive the writer; graphText sees to that by using a
    // temporary writer.
    const qf::zero::Model& model_;
    Uuids uuids_;
    std::vector<std::string> lines_;
};

} // namespace

std::string graphText(const gdb::Graph& graph, Uuids uuids) {
    return GraphWriter(graph, uuids).write();
}

} // namespace alm::test
