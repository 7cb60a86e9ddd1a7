/*
 * Ties native objects to the host objects that stand for them, and passes events on to listeners.
 * One table under one mutex maps a native address to a weak reference to its host object.
 * Announcing looks there first and binds a new host object only when the lookup gives none; the
 * destructor of a host object takes its entry out again. Listeners hang on the host object itself
 * and go with it.
 */
#include "objects/Object.h"

#include "objects/Class.h"

#include <boost/signals2/signal.hpp>

#include <mutex>
#include <unordered_map>

namespace zcos {

namespace {

using WeakShared = std::weak_ptr<factory::full::StdShareable>;

struct Bindings {
    /// Recursive, because a lookup may release the last owner of a host object, which unbinds it.
    std::recursive_mutex mutex;
    // Weak, so that the table keeps no host object alive; an entry whose object has gone counts as
    // no binding.
    std::unordered_map<const void*, std::weak_ptr<COSInterface>> objects;
};

Bindings& bindings() {
    // Never destroyed: the host may release objects after the static destructors have run.
    static auto* instance = new Bindings;
    return *instance;
}

} // namespace

EventData::EventData(COSInterfacePtr source)
    : fields{{"Source", zx::createScalar(std::move(source))}} {}

struct COSInterface::Listeners {
    boost::signals2::signal<void(const EventData&)> signal;
    // Declared after the signal and so destroyed before it: the class's event is cut off while the
    // signal still exists.
    boost::signals2::scoped_connection source;
};

COSInterface::COSInterface(std::string className) : className_(std::move(className)) {}

// The members are destroyed after this body, so a value inside native_ still occupies its address
// while the entry is removed.
COSInterface::~COSInterface() {
    auto& [mutex, objects] = bindings();
    const std::lock_guard lock(mutex);
    // A live entry belongs to a successor at the same address.
    if (const auto entry = objects.find(identity_);
        entry != objects.end() && entry->second.expired())
        objects.erase(entry);
}

std::shared_ptr<factory::full::StdShareable> COSInterface::getShared() const {
    const auto* shared = std::any_cast<WeakShared>(&native_);
    return shared ? shared->lock() : nullptr;
}

boost::signals2::connection
COSInterface::addListener(const std::string& event,
                          std::function<void(const EventData&)> listener) {
    auto entry = listeners_.find(event);
    if (entry == listeners_.end()) {
        auto listeners = std::make_unique<Listeners>();
        // The first listener subscribes the object to its class's event. The entry is stored only
        // afterwards, so an exception here leaves no entry without a source.
        listeners->source = COSClass::getClass(className_).getEvent(event).subscribe(*this);
        entry = listeners_.emplace(event, std::move(listeners)).first;
    }
    return entry->second->signal.connect(std::move(listener));
}

void COSInterface::notify(const std::string& event, const EventData& data) const {
    if (const auto entry = listeners_.find(event); entry != listeners_.end())
        entry->second->signal(data);
}

namespace factory::basic {

// With the default sharing type 1 the host object gets only the weak handle and no owner, so
// getShared gives null once the native object has gone.
COSInterfacePtr BindingRegistry::announce(const std::shared_ptr<full::StdShareable>& object) {
    const int sharingType = object->getSharingType();
    return announce(object.get(), object->getFullyQualifiedZcosTypeName(), WeakShared(object),
                    sharingType == 0 || sharingType == 2 ? object : nullptr);
}

COSInterfacePtr BindingRegistry::announce(const void* identity, std::string className,
                                          std::any handle, std::shared_ptr<const void> owner) {
    // Held from the lookup to the binding, or two threads could each make a host object for one
    // address. find and bind lock again, which the recursive mutex allows.
    const std::lock_guard lock(bindings().mutex);
    if (auto bound = find(identity))
        return bound;

    auto object = std::make_shared<COSInterface>(std::move(className));
    object->native_ = std::move(handle);
    object->owner_ = std::move(owner);
    bind(object, identity);
    return object;
}

COSInterfacePtr BindingRegistry::find(const void* identity) {
    auto& [mutex, objects] = bindings();
    const std::lock_guard lock(mutex);
    const auto entry = objects.find(identity);
    const auto object = entry == objects.end() ? nullptr : entry->second.lock();
    // A shared object that has died is withdrawn: another may live at its address by now.
    const auto* shared = object ? object->getValue<WeakShared>() : nullptr;
    return shared && shared->expired() ? nullptr : object;
}

void BindingRegistry::bind(const COSInterfacePtr& object, const void* identity) {
    auto& [mutex, objects] = bindings();
    const std::lock_guard lock(mutex);
    object->identity_ = identity;
    // Replaces the entry of a withdrawn object, whose destructor then finds a live successor and
    // leaves it alone.
    objects[identity] = object;
}

} // namespace factory::basic
} // namespace zcos
