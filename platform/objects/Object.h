#pragma once

#include "objects/StdShareable.h"
#include "objects/Value.h"

#include <boost/signals2/connection.hpp>

#include <any>
#include <functional>
#include <map>

namespace zcos {

namespace factory::basic {
class BindingRegistry;
}

/// What the listeners of an event receive: named values, the first of them "Source".
struct EventData {
    explicit EventData(COSInterfacePtr source);

    std::vector<std::pair<std::string, zx::Value>> fields;
};

/// A host object: what the host holds in place of a shared native object, a value or an element.
///
/// One thread uses a host object at a time. Releasing it ends its binding and its listeners.
class COSInterface {
public:
    /// An object that is bound to nothing. The BindingRegistry makes all others.
    explicit COSInterface(std::string className);
    ~COSInterface();

    const std::string& getClassName() const { return className_; }

    /// Null when the object stands for no shared object, or that object is gone.
    std::shared_ptr<factory::full::StdShareable> getShared() const;
    /// Null when the object carries no value of that type, or one that may only be read.
    template <class T>
    T* getValue() {
        return std::any_cast<T>(&native_);
    }
    /// Null when the object carries no value of that type.
    template <class T>
    const T* readValue() const {
        if (const auto* value = std::any_cast<T>(&native_))
            return value;
        const auto* unchanging = std::any_cast<std::shared_ptr<const T>>(&native_);
        return unchanging ? unchanging->get() : nullptr;
    }

    /// Throws for an event that the object's class does not have.
    boost::signals2::connection addListener(const std::string& event,
                                            std::function<void(const EventData&)> listener);
    /// Calls the event's listeners at once. An exception of theirs reaches the caller.
    void notify(const std::string& event, const EventData& data) const;

private:
    friend class factory::basic::BindingRegistry;
    struct Listeners;

    std::string className_;
    /// The address under which the registry knows this object; null when it is unbound.
    const void* identity_ = nullptr;
    std::shared_ptr<const void> owner_;
    std::any native_;
    std::map<std::string, std::unique_ptr<Listeners>> listeners_;
};

namespace factory::basic {

/// Keeps at most one host object per native object. Safe from any thread.
class BindingRegistry {
public:
    /// The object's host object, made when it has none. A new one shares ownership of the object
    /// when the sharing type asks for that.
    static COSInterfacePtr announce(const std::shared_ptr<full::StdShareable>& object);
    /// The same for whatever lives at `identity`. A new host object carries `handle`, which must
    /// keep that address taken, and holds on to `owner`. A handle that is a shared pointer to a
    /// const value makes that value one that the host may read but not change.
    static COSInterfacePtr announce(const void* identity, std::string className, std::any handle,
                                    std::shared_ptr<const void> owner);

    /// A new host object that owns the value, and is found by the address of its own copy.
    template <class T>
    static COSInterfacePtr announceValue(std::string className, T value) {
        auto object = std::make_shared<COSInterface>(std::move(className));
        bind(object, &object->native_.emplace<T>(std::move(value)));
        return object;
    }

    /// Null when nothing is bound at that address.
    static COSInterfacePtr find(const void* identity);
    static COSInterfacePtr find(const full::StdShareable& object) { return find(&object); }

private:
    static void bind(const COSInterfacePtr& object, const void* identity);
};

} // namespace factory::basic
} // namespace zcos
