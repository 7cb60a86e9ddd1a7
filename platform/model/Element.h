#pragma once

#include "foundation/Uuid.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qf::zero {

using alm::Uuid;

class Element;
class RowReader;
class RowWriter;
class Store;

/// Tells the kinds of element apart, in memory and in the file. The schema chooses the values.
using ClassId = std::uint8_t;

/// One kind of reference between elements. Both ends are kept: the referrer holds the target in
/// one of its links, and the target lists the referrer in one of its lists.
struct Role {
    std::uint8_t link;
    std::uint8_t list;
};

/// What a model stores. A schema derives its classes from this; everyone else holds handles.
///
/// Only the Store changes an element's place in the model. Its fields change in Store::change.
class Element {
public:
    static constexpr std::size_t classCount = 16;
    static constexpr std::size_t linkCount = 3;
    static constexpr std::size_t listCount = 7;

    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;
    virtual ~Element() = default;

    static void* operator new(std::size_t size);
    static void operator delete(void* memory, std::size_t size);

    ClassId classId() const { return classId_; }
    /// Null once the element is destroyed or rolled back, or its model is gone.
    Store* store() const { return store_; }
    /// Grows with the time of creation and names the element's row. Every listing is in key order,
    /// which is why order survives a rollback and a reopening.
    std::uint64_t key() const { return key_; }
    /// Nil for an element that is reached only through others.
    const Uuid& uuid() const { return uuid_; }

    Element* target(Role role) const { return links_[role.link].target; }
    /// Visits the elements that refer to this one in a role, in no particular order. The visitor
    /// must not change the model.
    void forEachReferrer(Role role, auto&& visit) const {
        for (const Link* link = lists_[role.list]; link; link = link->next)
            visit(*link->owner);
    }

    /// The same elements in key order.
    std::vector<Element*> referrers(Role role) const;
    /// Those of both roles, in key order.
    std::vector<Element*> referrers(Role first, Role second) const;

    /// The element's key in the id index, unique among live elements; nil for none.
    virtual Uuid id() const { return {}; }
    /// The name under which the element is listed within its class.
    virtual std::string_view group() const { return {}; }
    /// The role of a link that this class uses. It may depend on the element's fields, if those
    /// never change while the element is in a store.
    virtual Role role(std::size_t link) const = 0;
    /// Whether the element goes with the target of this link. If not, the link is cleared.
    virtual bool dependsOn(std::size_t link) const = 0;
    /// Whether an element read from a file may have this target, or none, in this link.
    virtual bool accepts(std::size_t link, const Element* target) const = 0;

    virtual void writeFields(RowWriter& row) const = 0;
    virtual void readFields(RowReader& row) = 0;

protected:
    explicit Element(ClassId classId) : classId_(classId) {}

private:
    friend class Store;

    /// A member of an intrusive list: linking and unlinking neither allocate nor search.
    struct Link {
        Element* target = nullptr;
        Element* owner = nullptr;
        Link* next = nullptr;
        Link** previous = nullptr;

        void insertInto(Link*& list, Element& element);
        void remove();
    };

    void setTarget(std::size_t link, Element* target);
    static void sortByKey(std::vector<Element*>& elements);

    friend void intrusive_ptr_add_ref(Element* element) {
        element->references_.fetch_add(1, std::memory_order_relaxed);
    }
    friend void intrusive_ptr_release(Element* element);

    std::atomic<std::uint32_t> references_ = 0;
    /// One past the position of the element's latest entry in the undo log; 0 for none.
    std::uint32_t undoPosition_ = 0;
    ClassId classId_;
    Store* store_ = nullptr;
    std::uint64_t key_ = 0;
    Uuid uuid_{};
    Link groupLink_;
    std::array<Link, linkCount> links_;
    std::array<Link*, listCount> lists_{};
};

void intrusive_ptr_release(Element* element);

} // namespace qf::zero
