#pragma once

#include "foundation/Path.h"
#include "model/ElementIndex.h"

#include <boost/smart_ptr/intrusive_ptr.hpp>

#include <map>
#include <memory>
#include <optional>

namespace qf::zero {

class Database;

/// The inside of a model: the live elements, their indexes and the undo log. Only a schema uses it.
///
/// Before an element changes, the log takes its fields in their row format. That one copy serves to
/// roll the change back, and to tell at the commit whether the row must be written at all.
class Store : public std::enable_shared_from_this<Store> {
public:
    /// Makes a blank element of a class; null for a class that the schema does not have.
    using Factory = std::unique_ptr<Element> (*)(ClassId);
    using Links = std::initializer_list<std::pair<Role, Element*>>;

    Store();
    ~Store();

    /// Fills an empty store from a database file, and keeps it there from now on. After a failure
    /// the store is only fit to be destroyed.
    void open(const fl::filesystem::upath& path, Factory factory);
    void close() noexcept;
    bool hasFile() const { return database_ != nullptr; }
    /// Throws "Moved" once the file was deleted or moved away, and "Replaced" once another is in
    /// its place, so that nothing more can be kept.
    void checkFileStillThere() const;
    /// Grows whenever a commit could not be written to the file, and was rolled back.
    std::uint64_t failedWrites() const { return failedWrites_; }

    /// Returns the serial number of the new transaction, by which it is ended.
    std::uint64_t begin(bool durable);
    void commit(std::uint64_t serial);
    /// Also ends the transactions inside it. Does nothing for one that has ended.
    void rollBack(std::uint64_t serial) noexcept;

    // Each of these changes is all or nothing. An id that is taken, and a link into another model,
    // throw std::invalid_argument.

    Element& insert(std::unique_ptr<Element> element, const Uuid& uuid, Links links = {});
    /// Calls `edit`, which may set any of the element's own fields.
    void change(Element& element, auto&& edit) {
        atomically([&] {
            remember(element);
            unindex(element);
            edit();
            index(element);
        });
    }
    void setLink(Element& element, Role role, Element* target);
    void destroy(Element& element);

    Element* findByUuid(const Uuid& uuid) const { return byUuid_.find(uuid); }
    Element* findById(const Uuid& id) const { return byId_.find(id); }
    /// The elements of a class, or of one of its groups, in key order.
    std::vector<Element*> list(ClassId classId, std::optional<std::string_view> group) const;
    /// Grows whenever an element of the class changes, also by a rollback.
    std::uint64_t revision(ClassId classId) const { return revisions_[classId]; }

private:
    /// An element as it was before a change.
    struct Undo {
        boost::intrusive_ptr<Element> element;
        /// The element's undo position before this entry; 0 marks its first entry.
        std::uint32_t earlier;
        bool existed;
        std::string fields = {};
        /// A target is either live or, if destroyed since, kept by a later entry.
        std::array<Element*, Element::linkCount> targets = {};
    };

    struct Savepoint {
        std::uint64_t serial;
        std::size_t logSize;
        bool durable;
    };

    class Loader;

    void atomically(auto&& steps) {
        const auto serial = begin(false);
        try {
            steps();
        } catch (...) {
            rollBack(serial);
            throw;
        }
        commit(serial);
    }

    /// Lets go of every element, as when the store is destroyed; only while no transaction runs.
    void releaseElements() noexcept;
    void checkTarget(const Element* target) const;
    void remember(Element& element);
    void restore(const Undo& undo);
    void setAlive(Element& element, bool alive);
    void index(Element& element);
    void unindex(Element& element);
    void destroyWithDependents(Element& element);
    void writeChanges(bool durable);
    static bool differs(const Undo& before);
    static std::string encode(const Element& element);

    ElementIndex byUuid_{[](const Element& element) { return element.uuid(); }};
    ElementIndex byId_{[](const Element& element) { return element.id(); }};
    std::array<std::map<std::string, Element::Link*, std::less<>>, Element::classCount> groups_;
    std::array<std::uint64_t, Element::classCount> revisions_{};
    std::uint64_t lastKey_ = 0;
    std::uint64_t lastSerial_ = 0;
    std::uint64_t failedWrites_ = 0;
    std::vector<Undo> log_;
    std::vector<Savepoint> savepoints_;
    std::unique_ptr<Database> database_;
};

} // namespace qf::zero
