#pragma once

#include "ReferenceProject.h"

/// The least that any implementation would have to do, written as plainly as possible.
namespace alm::bench {

/// Reads, hashes and parses every file, and inserts a 96-byte row for each artifact, containment
/// and link into a new SQLite database, in one transaction per file.
void scanFloor(const ReferenceProject& project, const fl::filesystem::upath& database);

/// Loads the rows of scanFloor into a hash map and stats every file. Returns the number of rows.
std::size_t reopenFloor(const ReferenceProject& project, const fl::filesystem::upath& database);

} // namespace alm::bench
