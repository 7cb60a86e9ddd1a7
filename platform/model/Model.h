#pragma once

#include "model/Element.h"

#include <boost/smart_ptr/intrusive_ptr.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qf::zero {

class Model;

/// A counted handle to an element.
///
/// It tests false when it is empty or its element is gone: destroyed, rolled back, or released
/// with its model. Reading through such a handle throws; it never dangles. Like a pointer, a const
/// handle can change its element. A reference that a getter returns lasts until that value changes.
class ModelElement {
public:
    ModelElement() = default;
    /// For the schema. Everyone else converts handles with `as`.
    explicit ModelElement(Element* element) : element_(element) {}

    explicit operator bool() const { return element_ && element_->store(); }
    /// Whether both refer to the same element, or both are empty.
    bool operator==(const ModelElement& other) const { return element_ == other.element_; }

    /// Stays with the element for life.
    const Uuid& getUuid() const { return element().uuid(); }
    Model getModel() const;

    /// The same element as a `T`; a false handle when it is none, or is gone.
    template <class T>
    T as() const {
        return *this && T::isClass(element_->classId()) ? T(element_.get()) : T();
    }

    /// Removes the element and everything that depends on it; other references to it are cleared.
    void destroy() const;

    /// For the schema. Throws when the handle tests false.
    Element& element() const {
        if (!*this)
            throwGone();
        return *element_;
    }

    std::size_t hash() const { return std::hash<Element*>()(element_.get()); }

private:
    [[noreturn]] static void throwGone();

    boost::intrusive_ptr<Element> element_;
};

/// A scope of changes that is rolled back unless it is committed.
///
/// Transactions nest and end innermost first. Only the outermost commit reaches the file.
class [[nodiscard]] Transaction {
public:
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();

    /// When the file cannot be written, memory is rolled back too and the error is thrown.
    void commit();
    /// Restores elements, indexes and references; handles to restored elements work again.
    void rollBack();

private:
    friend class Model;
    Transaction(std::shared_ptr<Store> store, bool durable);

    /// Null once the transaction has ended.
    std::shared_ptr<Store> store_;
    std::uint64_t serial_;
};

/// A shared handle to a store of elements, in memory and perhaps also in a file.
///
/// A change made outside a transaction commits by itself. Any number of threads may read a model
/// while none changes it. Listings are snapshots, in the order in which the elements were created.
class Model {
public:
    /// A scratch model: it never touches a file and costs one allocation.
    static Model create();

    explicit Model(std::shared_ptr<Store> store) : store_(std::move(store)) {}
    bool operator==(const Model&) const = default;

    /// A durable commit is on the disk when it returns; use it for what cannot be rebuilt.
    Transaction beginTransaction(bool durable = false) const;

    /// The live element with that uuid, or a false handle.
    ModelElement findElement(const Uuid& uuid) const;

    /// Every element of the class `T`.
    template <class T>
    std::vector<T> query() const {
        return toHandles<T>(list(T::classId, std::nullopt));
    }
    /// The elements of the class `T` in one group, in time proportional to their number. Each
    /// class says what its groups are.
    template <class T>
    std::vector<T> query(std::string_view group) const {
        return toHandles<T>(list(T::classId, group));
    }

    /// For the schema.
    Store& store() const { return *store_; }
    template <class T>
    static std::vector<T> toHandles(const std::vector<Element*>& elements) {
        return std::vector<T>(elements.begin(), elements.end());
    }

private:
    std::vector<Element*> list(ClassId classId, std::optional<std::string_view> group) const;

    std::shared_ptr<Store> store_;
};

} // namespace qf::zero

/// Handles hash by the identity of their element, so the order of a hashed set varies between runs.
template <std::derived_from<qf::zero::ModelElement> Handle>
struct std::hash<Handle> {
    std::size_t operator()(const Handle& handle) const noexcept { return handle.hash(); }
};
