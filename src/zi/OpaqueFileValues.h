#pragma once

#include "opaque/OpaqueFileContents.h"
#include "zi/Conversions.h"

namespace alm::zi {

/// An opaque file as the host gives it: the address and, in this order, any of the other values.
struct OpaqueFileValues {
    std::u16string address;
    std::u16string type = u"unknown";
    std::u16string uuid = uuidToUString(nilUuid);
    std::shared_ptr<gdb::Graph> graph = nullptr;
    std::vector<std::u16string> resultSetUuids = {};

    /// Throws "invalid uuid string" when one of the texts is no uuid.
    std::shared_ptr<artifactservice::opaque::OpaqueFileContents> toContents() const {
        return std::make_shared<artifactservice::opaque::OpaqueFileContents>(
            address, type, uuidFromUString(uuid), graph, parseUuidTextList(resultSetUuids));
    }
};

} // namespace alm::zi
