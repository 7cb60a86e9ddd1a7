/*
 * Keeps the elements of a model alive and indexed, and makes each change to them undoable. A
 * change opens a transaction, logs the element's earlier state, takes it out of the indexes, edits
 * it and indexes it again. Nested transactions share one log and differ only in where their part
 * of it starts. The outermost commit writes to the database, if there is one, and then empties the
 * log; a rollback replays its part of the log backwards.
 */
#include "model/Store.h"

#include "model/Database.h"
#include "model/Row.h"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <utility>

namespace qf::zero {

Store::Store() = default;

Store::~Store() {
    releaseElements();
}

// Elements that handles keep alive are left with links that lead nowhere. Nobody follows them: a
// handle refuses an element without a store.
void Store::releaseElements() noexcept {
    for (auto& groups : groups_) {
        for (auto [name, link] : groups) {
            // The link lies inside the element, which may be freed here, so the next one is read
            // first.
            while (link)
                setAlive(*std::exchange(link, link->next)->owner, false);
        }
        groups.clear();
    }
    byUuid_.clear();
    byId_.clear();
    lastKey_ = 0;
}

std::uint64_t Store::begin(bool durable) {
    savepoints_.push_back({++lastSerial_, log_.size(), durable});
    return lastSerial_;
}

void Store::commit(std::uint64_t serial) {
    if (savepoints_.empty() || savepoints_.back().serial != serial) {
        // Ends the transactions nested in this one as well, so that none stays open after the
        // error.
        rollBack(serial);
        throw std::logic_error("Transactions must end innermost first.");
    }
    const bool durable = savepoints_.back().durable;
    if (savepoints_.size() > 1) {
        // The log entries stay, since the enclosing transaction may still roll back. It also
        // inherits the wish for a durable commit, as only the outermost one writes.
        savepoints_.pop_back();
        savepoints_.back().durable |= durable;
        return;
    }

    try {
        if (database_)
            writeChanges(durable);
    } catch (...) {
        ++failedWrites_;
        rollBack(serial);
        throw;
    }
    // Positions point into the log that is about to be emptied. A stale one could make the next
    // transaction believe that the element is already logged.
    for (const auto& undo : log_)
        undo.element->undoPosition_ = 0;
    log_.clear();
    savepoints_.clear();
}

void Store::rollBack(std::uint64_t serial) noexcept {
    const auto savepoint = std::ranges::find(savepoints_, serial, &Savepoint::serial);
    if (savepoint == savepoints_.end())
        return;
    const auto logSize = savepoint->logSize;
    const auto undone = std::span(log_).subspan(logSize);

    // Halfway back two elements may have the same id, so all leave the indexes before any returns.
    for (const auto& undo : undone)
        unindex(*undo.element);
    // Newest first, so that an element with several entries ends in its oldest state.
    for (auto undo = undone.rbegin(); undo != undone.rend(); ++undo)
        restore(*undo);
    // An element may occur in several entries; index and unindex do nothing the second time.
    for (const auto& undo : undone) {
        if (undo.element->store_)
            index(*undo.element);
    }

    log_.resize(logSize);
    savepoints_.erase(savepoint, savepoints_.end());
}

void Store::remember(Element& element) {
    // A position is the entry's index plus one. With a savepoint at log size 2, an element at
    // position 3 was logged since and needs no second entry, while one at position 2 was logged by
    // an outer transaction and must be logged again.
    if (element.undoPosition_ > savepoints_.back().logSize)
        return;
    Undo undo{&element, element.undoPosition_, element.store_ != nullptr};
    if (undo.existed) {
        RowWriter fields(undo.fields);
        element.writeFields(fields);
        for (std::size_t link = 0; link < Element::linkCount; ++link)
            undo.targets[link] = element.links_[link].target;
    }
    log_.push_back(std::move(undo));
    element.undoPosition_ = static_cast<std::uint32_t>(log_.size());
}

void Store::restore(const Undo& undo) {
    Element& element = *undo.element;
    if (undo.existed) {
        RowReader fields(undo.fields);
        element.readFields(fields);
    }
    for (std::size_t link = 0; link < Element::linkCount; ++link)
        element.setTarget(link, undo.targets[link]);
    // Points back to the element's entry in an enclosing transaction, or to none.
    element.undoPosition_ = undo.earlier;
    setAlive(element, undo.existed);
}

/// The store holds one reference to each live element.
void Store::setAlive(Element& element, bool alive) {
    // Keeps the reference count right when the state does not change, as when an element with
    // several entries is restored.
    if (alive == (element.store_ != nullptr))
        return;
    element.store_ = alive ? this : nullptr;
    if (alive)
        intrusive_ptr_add_ref(&element);
    else
        intrusive_ptr_release(&element);
}

void Store::index(Element& element) {
    if (element.groupLink_.owner)
        return;
    // This check comes first, so that a refused element has entered no index and its missing group
    // link tells unindex to leave it alone.
    if (!byId_.insert(element))
        throw std::invalid_argument("The model already has an element with the id " +
                                    alm::uuidToString(element.id()) + ".");
    byUuid_.insert(element);

    auto& groups = groups_[element.classId_];
    auto group = groups.find(element.group());
    if (group == groups.end())
        group = groups.emplace(element.group(), nullptr).first;
    element.groupLink_.insertInto(group->second, element);
    ++revisions_[element.classId_];
}

void Store::unindex(Element& element) {
    if (!element.groupLink_.owner)
        return;
    byId_.erase(element);
    byUuid_.erase(element);
    element.groupLink_.remove();
    ++revisions_[element.classId_];
}

void Store::checkTarget(const Element* target) const {
    if (target && target->store_ != this)
        throw std::invalid_argument("An element cannot refer to an element of another model.");
}

Element& Store::insert(std::unique_ptr<Element> blank, const Uuid& uuid, Links links) {
    const boost::intrusive_ptr<Element> element(blank.release());
    // A rollback does not give the key back, so a failed insertion leaves a gap and no later
    // element gets the same key.
    element->key_ = ++lastKey_;
    element->uuid_ = uuid;
    atomically([&] {
        // Logged while it has no store yet, so that a rollback takes the element out again instead
        // of restoring fields.
        remember(*element);
        setAlive(*element, true);
        for (const auto& [role, target] : links) {
            checkTarget(target);
            element->setTarget(role.link, target);
        }
        index(*element);
    });
    return *element;
}

void Store::setLink(Element& element, Role role, Element* target) {
    checkTarget(target);
    if (element.target(role) != target)
        change(element, [&] { element.setTarget(role.link, target); });
}

void Store::destroy(Element& element) {
    atomically([&] { destroyWithDependents(element); });
}

/// Recurses only as deep as the schema's classes depend on each other, whatever the data.
void Store::destroyWithDependents(Element& element) {
    for (const auto& list : element.lists_) {
        // Each pass destroys the referrer or clears its link, which takes the head off this list.
        // The list is therefore read afresh instead of being iterated.
        while (list) {
            Element& referrer = *list->owner;
            // The link is an entry of the referrer's own array, so its offset there tells which
            // role it plays.
            const auto link = static_cast<std::size_t>(list - referrer.links_.data());
            if (referrer.dependsOn(link))
                destroyWithDependents(referrer);
            else
                setLink(referrer, referrer.role(link), nullptr);
        }
    }
    // Must precede the removal of the links, or the log would record empty targets.
    remember(element);
    unindex(element);
    for (auto& link : element.links_)
        link.remove();
    // The log entry still holds a reference, so the element survives for a rollback even if no
    // handle is left.
    setAlive(element, false);
}

std::vector<Element*> Store::list(ClassId classId, std::optional<std::string_view> group) const {
    const auto& groups = groups_[classId];
    // A name that no group has gives an empty range, and so an empty list.
    const auto [first, last] =
        group ? groups.equal_range(*group) : std::pair(groups.begin(), groups.end());
    std::vector<Element*> elements;
    for (auto listed = first; listed != last; ++listed) {
        for (const auto* link = listed->second; link; link = link->next)
            elements.push_back(link->owner);
    }
    // Groups are visited by name, so the order of creation has to be re-established across them.
    Element::sortByKey(elements);
    return elements;
}

} // namespace qf::zero
