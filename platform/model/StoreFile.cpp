// The part of Store that keeps the elements in a database file.
//
// A row is the element's class, whether it has a uuid, that uuid, the keys of its links' targets
// (0 for none), and then its own fields.

#include "model/Database.h"
#include "model/Row.h"
#include "model/Store.h"

#include <algorithm>
#include <optional>

namespace qf::zero {

/// Builds the elements row by row. Nearly all links point back to an earlier row; an element with
/// one that points forward waits for the end.
class Store::Loader {
public:
    Loader(Store& store, Factory factory) : store_(store), factory_(factory) {}

    void readRow(Database::Key key, std::string_view bytes) {
        RowReader reader(bytes);
        ClassId classId = 0;
        bool hasUuid = false;
        reader(classId, hasUuid);
        Row row{factory_(classId).release()};
        if (!row.element)
            throw DamagedRow("an element is of an unknown class");
        // The indexes are far larger than the caches. Fetching their cells while the row is read
        // took 30 ms, 7%, off opening a database of 480,000 elements.
        if (hasUuid) {
            reader(row.element->uuid_);
            store_.byUuid_.prefetch(row.element->uuid_);
        }
        for (auto& target : row.targets)
            reader(target);
        row.element->readFields(reader);
        store_.byId_.prefetch(row.element->id());
        if (!reader.atEnd())
            throw DamagedRow("a row is too long");

        row.element->key_ = store_.lastKey_ = key;
        elements_.push_back({key, row.element.get()});
        if (std::ranges::max(row.targets) < key)
            enter(row);
        else
            waiting_.push_back(std::move(row));
    }

    void finish() {
        for (const auto& row : waiting_)
            enter(row);
    }

private:
    struct Row {
        boost::intrusive_ptr<Element> element;
        std::array<Database::Key, Element::linkCount> targets = {};
    };
    struct Keyed {
        Database::Key key;
        Element* element;
    };

    void enter(const Row& row) {
        Element& element = *row.element;
        for (std::size_t link = 0; link < Element::linkCount; ++link) {
            Element* target = row.targets[link] ? &find(row.targets[link]) : nullptr;
            if (!element.accepts(link, target))
                throw DamagedRow("an element refers to one of the wrong class");
            element.setTarget(link, target);
        }
        try {
            store_.index(element);
        } catch (const std::invalid_argument&) {
            throw DamagedRow("two elements have the same id");
        }
        store_.setAlive(element, true);
    }

    Element& find(Database::Key key) const {
        // Keys only grow, so each lies within these bounds. They meet while no key is missing.
        const auto latest = elements_.back().key;
        const auto size = elements_.size();
        const auto first = elements_.end() - std::min(size, latest - std::min(key, latest) + 1);
        const auto last = elements_.begin() + std::min(size, key);
        const auto found =
            std::ranges::lower_bound(first, std::max(first, last), key, {}, &Keyed::key);
        if (found == elements_.end() || found->key != key)
            throw DamagedRow("an element refers to one that is missing");
        return *found->element;
    }

    Store& store_;
    Factory factory_;
    std::vector<Keyed> elements_;
    std::vector<Row> waiting_;
};

void Store::open(const fl::filesystem::upath& path, Factory factory) {
    database_ = std::make_unique<Database>(path);
    std::optional<Loader> loader;
    database_->read(
        [&] {
            releaseElements();
            loader.emplace(*this, factory);
        },
        [&](Database::Key key, std::string_view row) { loader->readRow(key, row); },
        [&] { loader->finish(); });
}

void Store::close() noexcept {
    if (database_)
        database_->close();
}

void Store::checkFileStillThere() const {
    if (database_)
        database_->checkStillThere();
}

std::string Store::encode(const Element& element) {
    constexpr std::size_t usualSize = 100;
    std::string bytes;
    bytes.reserve(usualSize);
    RowWriter row(bytes);
    const bool hasUuid = !element.uuid_.is_nil();
    row(element.classId_, hasUuid);
    if (hasUuid)
        row(element.uuid_);
    // With room for a key, a row keeps its size when a link is set, and is overwritten in place.
    // That took a tenth off element resolution, and 8% off the file.
    for (const auto& link : element.links_)
        row.writePadded(link.target ? link.target->key_ : 0, element.key_);
    element.writeFields(row);
    return bytes;
}

bool Store::differs(const Undo& before) {
    const Element& element = *before.element;
    const bool exists = element.store_ != nullptr;
    if (!exists || !before.existed)
        return exists != before.existed;
    if (!std::ranges::equal(before.targets, element.links_, {}, {}, &Element::Link::target))
        return true;
    std::string fields;
    RowWriter row(fields);
    element.writeFields(row);
    return fields != before.fields;
}

void Store::writeChanges(bool durable) {
    std::vector<Database::Change> changes;
    for (const auto& undo : log_) {
        if (undo.earlier != 0 || !differs(undo))
            continue;
        auto& change = changes.emplace_back(undo.element->key_, std::nullopt);
        if (undo.element->store_)
            change.row = encode(*undo.element);
    }
    if (changes.empty())
        return;
    std::ranges::sort(changes, {}, &Database::Change::key);
    database_->write(changes, durable);
}

} // namespace qf::zero
