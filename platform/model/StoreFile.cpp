// The part of Store that keeps the elements in a database file.
//
// A row is the element's class, whether it has a uuid, that uuid, the keys of its links' targets
// (0 for none), and then its own fields.

#include "model/Database.h"
#include "model/Row.h"
#include "model/Store.h"

#include <algorithm>

namespace qf::zero {

/// Builds the elements row by row, and links them at the end, since a link may point forward.
class Store::Loader {
public:
    Loader(Store& store, Factory factory) : store_(store), factory_(factory) {}

    void readRow(Database::Key key, std::string_view bytes) {
        RowReader row(bytes);
        ClassId classId = 0;
        bool hasUuid = false;
        row(classId, hasUuid);
        auto& [element, targets] = rows_.emplace_back(factory_(classId).release());
        if (!element)
            throw DamagedRow("an element is of an unknown class");
        keys_.push_back(element->key_ = store_.lastKey_ = key);
        if (hasUuid)
            row(element->uuid_);
        for (auto& target : targets)
            row(target);
        element->readFields(row);
        if (!row.atEnd())
            throw DamagedRow("a row is too long");
    }

    void finish() {
        for (const auto& [element, targets] : rows_) {
            for (std::size_t link = 0; link < Element::linkCount; ++link)
                connect(*element, link, targets[link]);
        }
        for (const auto& [element, targets] : rows_) {
            try {
                store_.index(*element);
            } catch (const std::invalid_argument&) {
                throw DamagedRow("two elements have the same id");
            }
            store_.setAlive(*element, true);
        }
    }

private:
    struct Row {
        boost::intrusive_ptr<Element> element;
        std::array<Database::Key, Element::linkCount> targets = {};
    };

    void connect(Element& element, std::size_t link, Database::Key key) {
        Element* target = key ? &find(key) : nullptr;
        if (!element.accepts(link, target))
            throw DamagedRow("an element refers to one of the wrong class");
        element.setTarget(link, target);
    }

    Element& find(Database::Key key) const {
        const auto found = std::ranges::lower_bound(keys_, key);
        if (found == keys_.end() || *found != key)
            throw DamagedRow("an element refers to one that is missing");
        return *rows_[found - keys_.begin()].element;
    }

    Store& store_;
    Factory factory_;
    std::vector<Row> rows_;
    std::vector<Database::Key> keys_;
};

void Store::open(const fl::filesystem::upath& path, Factory factory) {
    database_ = std::make_unique<Database>(path);
    Loader loader(*this, factory);
    database_->read([&](Database::Key key, std::string_view row) { loader.readRow(key, row); },
                    [&] { loader.finish(); });
}

void Store::close() noexcept {
    if (database_)
        database_->close();
}

std::string Store::encode(const Element& element) {
    std::string bytes;
    RowWriter row(bytes);
    const bool hasUuid = !element.uuid_.is_nil();
    row(element.classId_, hasUuid);
    if (hasUuid)
        row(element.uuid_);
    for (const auto& link : element.links_)
        row(link.target ? link.target->key_ : 0);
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
