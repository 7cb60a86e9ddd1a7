#pragma once

#include "model/Sqlite.h"

namespace qf::zero {

/// Opens a database file of the current format, after creating it if there is none. The caller
/// holds its lock.
///
/// Nothing is written to an existing file, not even on closing, until the caller writes or allows
/// the checkpoint. Throws "Foreign", "Newer", DamagedRow, sqlite::Error and std::system_error.
sqlite::Connection openDatabaseFile(const fl::filesystem::upath& path);

} // namespace qf::zero
