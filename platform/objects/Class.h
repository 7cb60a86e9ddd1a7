#pragma once

#include "objects/Value.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <span>

/// The host's object system. A library registers classes here, and the host finds them here; each
/// knows nothing else of the other.
///
/// Classes are registered on one thread, before they are used, and last as long as the process.
namespace zcos {

/// The bits of a member's attribute word.
enum Attribute : std::uint32_t {
    /// Left out of listings, but callable.
    Hidden = 0x2,
    Static = 0x8,
    /// Not meant for the class's users, and left out of listings too.
    Private = 0x100,
    /// The property through which the host copies a value, and which no user sees.
    Copying = 0x860,
    /// The target is an adapter that takes the object as its first argument.
    ExplicitSelf = 0x1000,
    ReadOnly = 0x2000000,
};

/// An argument or a result in a signature.
struct Type {
    enum class Kind { Void, Logical, Count, Text, Enumeration, Object, Any };

    Kind kind;
    /// The host type name, such as "logical scalar" or "alm.StalenessType vector".
    std::string name;
    /// Of an enumeration or an object.
    std::string className = {};
    bool isList = false;
    /// The text names a file or a folder; in a list, every text does, and in rows of texts, the
    /// first of each row. A host refuses such a path with a NUL in it before the call, as the
    /// member does: the system would end the path there, and so name another file.
    bool isPath = false;
};

/// One call of a method. A call that throws leaves it as it was.
struct Call {
    /// For an instance method the first is the object itself.
    std::span<const zx::Value> arguments;
    /// How many results the caller asks for. A method with a result raises 0 to 1.
    std::uint32_t resultCount = 0;
    zx::Value result = {};
};

/// A method, a constructor or an accessor. Overloads are methods of the same name.
struct Method {
    std::string name;
    std::uint32_t attributes;
    /// One line on what it does and what it takes, which the host shows as the member's help.
    std::string description;
    Type result;
    /// As in a call: for an instance method the first is the object itself.
    std::vector<Type> arguments;
    std::function<void(Call&)> invoke;
};

struct Property {
    std::string name;
    std::uint32_t attributes;
    /// As that of a method.
    std::string description;
    Method getter;
    std::optional<Method> setter;
};

class COSEventInfo {
public:
    COSEventInfo(std::string name, std::string description)
        : name_(std::move(name)), description_(std::move(description)) {}
    virtual ~COSEventInfo() = default;

    const std::string& getName() const { return name_; }
    const std::string& getDescription() const { return description_; }

    /// Makes what is behind the object raise the event, through COSInterface::notify. Called for an
    /// object's first listener; the connection ends with the object.
    virtual boost::signals2::connection subscribe(COSInterface& object) const = 0;

private:
    std::string name_;
    std::string description_;
};

/// A host class, with its members in the order of their registration. See factory::ClassInfo.
class COSClass {
public:
    /// Takes the full name. Throws when there is no such class.
    static const COSClass& getClass(std::string_view fullName);
    /// Every class of every package, in the order of their registration.
    static std::vector<const COSClass*> getAllClasses();

    virtual ~COSClass() = default;

    /// Throws when the class has no such event.
    const COSEventInfo& getEvent(std::string_view eventName) const;

    std::string package;
    std::string name;
    std::string description;
    std::string getFullName() const { return package + '.' + name; }

    std::vector<std::string> superclasses;
    /// Constructors carry the name of the class.
    std::vector<Method> methods;
    std::vector<Property> properties;
    std::vector<std::unique_ptr<COSEventInfo>> events;
    /// Only an enumeration has any.
    std::vector<std::pair<std::string, std::int32_t>> enumerators;

protected:
    friend class COSPackage;

    /// Registers the members. The names are set by then.
    virtual void initializeClass() = 0;
};

/// A dotted name under which classes are registered.
class COSPackage {
public:
    explicit COSPackage(std::string fullName) : fullName_(std::move(fullName)) {}

    const std::string& getFullName() const { return fullName_; }
    /// Throws when the name is taken. A class that fails to initialise is not added.
    void addClass(std::unique_ptr<COSClass> hostClass, std::string name,
                  std::string description) const;

private:
    std::string fullName_;
};

COSPackage omGetGlobalPackage(std::string name);
COSPackage omGetSubPackage(const COSPackage& parent, const std::string& name);

} // namespace zcos
