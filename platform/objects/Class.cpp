#include "objects/Class.h"

#include "foundation/Exception.h"

#include <stdexcept>

namespace zcos {

namespace {

std::vector<const COSClass*>& classes() {
    // Never destroyed: by then the libraries that hold the classes' code may be gone.
    static auto* instance = new std::vector<const COSClass*>;
    return *instance;
}

const COSClass* findClass(std::string_view fullName) {
    for (const auto* hostClass : classes()) {
        if (hostClass->getFullName() == fullName)
            return hostClass;
    }
    return nullptr;
}

} // namespace

const COSClass& COSClass::getClass(std::string_view fullName) {
    if (const auto* hostClass = findClass(fullName))
        return *hostClass;
    throw alm::InvalidArgument("There is no host class " + std::string(fullName) + ".");
}

std::vector<const COSClass*> COSClass::getAllClasses() {
    return classes();
}

const COSEventInfo& COSClass::getEvent(std::string_view eventName) const {
    for (const auto& event : events) {
        if (event->getName() == eventName)
            return *event;
    }
    throw alm::InvalidArgument(getFullName() + " has no event '" + std::string(eventName) + "'.");
}

void COSPackage::addClass(std::unique_ptr<COSClass> hostClass, std::string name,
                          std::string description) const {
    hostClass->package = fullName_;
    hostClass->name = std::move(name);
    hostClass->description = std::move(description);
    if (findClass(hostClass->getFullName()))
        throw std::logic_error("The host class " + hostClass->getFullName() + " exists already.");

    hostClass->initializeClass();
    classes().push_back(hostClass.release());
}

COSPackage omGetGlobalPackage(std::string name) {
    return COSPackage(std::move(name));
}

COSPackage omGetSubPackage(const COSPackage& parent, const std::string& name) {
    return COSPackage(parent.getFullName() + '.' + name);
}

} // namespace zcos
