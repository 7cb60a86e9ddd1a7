#pragma once

#include "project/TestProject.h"

#include <gtest/gtest.h>

namespace alm::test {

/// Whether the project's graph is what a first scan of its files would give, the order of the links
/// that each item holds included, but for uuids and the saved search path, which may lag behind. A
/// failure shows the lines that differ.
testing::AssertionResult equalsFreshScan(TestProject& project);

} // namespace alm::test
