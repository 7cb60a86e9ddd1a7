#pragma once

#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_hash.hpp>

#include <string>
#include <string_view>

namespace alm {

using Uuid = boost::uuids::uuid;

inline constexpr Uuid nilUuid{};

/// A version-4 uuid from the operating system's random source. Safe from any thread and across
/// fork(); the bytes are fetched in blocks, so a uuid costs no system call of its own.
Uuid randomUuid();

/// The standard version-5 (SHA-1) uuid of a name within a namespace.
Uuid nameBasedUuid(const Uuid& nameSpace, std::string_view name);

/// 36 lower-case characters with dashes.
std::string uuidToString(const Uuid& uuid);
std::u16string uuidToUString(const Uuid& uuid);

/// Reads 32 hexadecimal digits of either case, with all four dashes or none, optionally in braces.
/// Throws std::runtime_error "invalid uuid string" for any other text.
Uuid uuidFromString(std::string_view text);
Uuid uuidFromUString(std::u16string_view text);

} // namespace alm
