#pragma once

#include "foundation/Exception.h"

#include <gmock/gmock.h>

namespace alm::test {

/// Matches a callable that throws that message id with exactly these arguments:
///
///     EXPECT_THAT([&] { create(u"a"); }, ThrowsId<EmbeddedArtifactExists>(u"a"));
///
/// Where the arguments do not matter, EXPECT_THROW with Exception<Id> will do.
template <class Id, class... Arguments>
auto ThrowsId(Arguments&&... arguments) {
    const resource_core::BaseMsgID expected = Id(std::forward<Arguments>(arguments)...);
    return testing::Throws<Exception<Id>>(
        testing::Property("id", &Exception<Id>::GetBaseMsgIDObj, expected));
}

} // namespace alm::test
